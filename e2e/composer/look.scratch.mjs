import { startServer } from '../lib/server.mjs';
import { launchBrowser, FAKE_MEDIA_ARGS } from '../lib/browser.mjs';
import { community, signedInPerson } from '../lib/accounts.mjs';
const live = { server: await startServer({ args: process.env.ARGS ? process.env.ARGS.split(' ') : [] }), browser: await launchBrowser(FAKE_MEDIA_ARGS) };
try {
  const a = await signedInPerson(live, 'alice');
  const { serverId, general } = await community(a, 'Atelier');
  const p = a.page;
  await p.goto(`${live.server.url}/servers/${serverId}/channels/${general}`);
  await p.getByRole('textbox', { name: 'Message dans #général' }).waitFor();
  await p.screenshot({ path: '/tmp/shots16/0-channel.png' });
  for (const [i, name] of ['Emoji', 'GIF', 'Stickers', 'Réponses rapides', 'Programmer un message'].entries()) {
    await p.getByRole('button', { name, exact: true }).click();
    await p.waitForTimeout(800);
    await p.screenshot({ path: `/tmp/shots16/${i + 1}-${name.replace(/ /g, '_')}.png` });
    await p.keyboard.press('Escape');
    await p.waitForTimeout(200);
  }
  await p.getByRole('button', { name: 'Message éphémère' }).click();
  await p.waitForTimeout(300);
  await p.screenshot({ path: '/tmp/shots16/6-ephemeral.png' });
  await p.keyboard.press('Escape');
  await p.getByRole('button', { name: 'Enregistrer un message vocal' }).click();
  await p.waitForTimeout(2500);
  await p.screenshot({ path: '/tmp/shots16/7-voice.png' });
} catch (e) { console.error(e); }
await live.browser.close();
await live.server.stop();
