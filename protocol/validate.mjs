#!/usr/bin/env node
// Checks the catalogue (node protocol/validate.mjs [FILE]) and lists every problem found.
import { CATALOGUE_PATH, loadCatalogue } from './lib/catalogue.mjs';

const path = process.argv[2] ?? CATALOGUE_PATH;
try {
  const cat = loadCatalogue(path);
  const events = cat.messages.filter((m) => m.direction === 'server_to_client').length;
  console.log(`protocol: ${path} is valid: ${cat.messages.length - events} client messages, ` +
    `${events} server events, ${cat.permissions.length} permission flags`);
} catch (e) {
  console.error(`protocol: ${e.message}`);
  process.exit(1);
}
