import { generateProtocol } from './protocol';

// Runs once before any test file is collected.
export default function setup(): void {
  generateProtocol();
}
