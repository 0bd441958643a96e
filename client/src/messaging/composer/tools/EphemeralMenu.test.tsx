import { fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ephemeralBadge, ephemeralTitle } from './ephemeral.pure';
import { EphemeralMenu } from './EphemeralMenu';

function mount(initial: number | null = null) {
  const onChange = vi.fn();
  function Host() {
    const [value, setValue] = useState(initial);
    return (
      <div>
        <button type="button">dehors</button>
        <EphemeralMenu
          value={value}
          onChange={(s) => {
            onChange(s);
            setValue(s);
          }}
        />
      </div>
    );
  }
  render(<Host />);
  const button = () => screen.getByRole('button', { name: 'Message éphémère' });
  const menu = () => screen.queryByRole('menu', { name: 'Expiration du message' });
  const items = () => within(menu()!).getAllByRole('menuitemradio');
  return { onChange, button, menu, items };
}

describe('ephemeral names', () => {
  it.each([
    [null, 'Message éphémère', null],
    [300, 'Message éphémère : 5 minutes', '⏱ 5 min'],
    [3600, 'Message éphémère : 1 heure', '⏱ 1 h'],
    [86_400, 'Message éphémère : 24 heures', '⏱ 24 h'],
    [604_800, 'Message éphémère : 7 jours', '⏱ 7 j'],
    [90, 'Message éphémère : 90 secondes', '⏱ 90 s'],
  ])('%s reads "%s" with badge %s', (seconds, title, badge) => {
    expect(ephemeralTitle(seconds)).toBe(title);
    expect(ephemeralBadge(seconds)).toBe(badge);
  });
});

describe('EphemeralMenu', () => {
  it('lists the lifetimes with the chosen one marked, and a pick sets the title and badge', () => {
    const m = mount();
    expect(m.menu()).toBeNull();
    fireEvent.click(m.button());
    expect(m.button().getAttribute('aria-expanded')).toBe('true');
    expect(m.items().map((i) => i.textContent)).toEqual(['Aucune expiration ✓', '5 minutes', '1 heure', '24 heures', '7 jours']);
    expect(m.items()[0]!.getAttribute('aria-checked')).toBe('true');

    fireEvent.click(screen.getByRole('menuitemradio', { name: '1 heure' }));
    expect(m.onChange).toHaveBeenLastCalledWith(3600);
    expect(m.menu()).toBeNull();
    expect(m.button().title).toBe('Message éphémère : 1 heure');
    expect(m.button().parentElement!.textContent).toContain('⏱ 1 h');

    fireEvent.click(m.button());
    expect(m.items().map((i) => i.textContent)).toEqual(['Aucune expiration', '5 minutes', '1 heure ✓', '24 heures', '7 jours']);
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Aucune expiration' }));
    expect(m.onChange).toHaveBeenLastCalledWith(null);
    expect(m.button().title).toBe('Message éphémère');
    expect(m.button().parentElement!.textContent).not.toContain('⏱');
  });

  it('works from the keyboard: focus on the chosen entry, arrows move, Enter picks, Escape closes', () => {
    const m = mount(300);
    m.button().focus();
    fireEvent.keyDown(m.button(), { key: 'ArrowUp' });
    expect(document.activeElement?.textContent).toBe('5 minutes ✓');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('24 heures');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    fireEvent.keyDown(document.activeElement!, { key: 'Enter' });
    expect(m.onChange).toHaveBeenCalledExactlyOnceWith(3600);
    expect(m.menu()).toBeNull();
    expect(document.activeElement).toBe(m.button());

    fireEvent.click(m.button());
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(m.menu()).toBeNull();
    expect(document.activeElement).toBe(m.button());
    expect(m.onChange).toHaveBeenCalledTimes(1);
  });

  it('closes on a press outside, and the button toggles it', () => {
    const m = mount();
    fireEvent.click(m.button());
    fireEvent.mouseDown(screen.getByRole('button', { name: 'dehors' }));
    expect(m.menu()).toBeNull();
    fireEvent.click(m.button());
    fireEvent.mouseDown(m.button());
    fireEvent.click(m.button());
    expect(m.menu()).toBeNull();
    expect(m.onChange).not.toHaveBeenCalled();
  });
});
