// New accounts get the first-run introduction over the layout. Suites about other things close it
// whenever it gets in the way of an action, as a person would; its own test walks through it.
export async function skipIntroduction(page) {
  await page.addLocatorHandler(page.getByText(/^Étape \d sur 4$/), async () => {
    await page.getByRole('button', { name: 'Passer' }).click();
  });
}
