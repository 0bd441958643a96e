// The buttons of a tab list and the attributes of its panel, tied together by one id base. The
// caller draws the `tablist` around the buttons (its orientation and name are its own).
export type TabEntry<K extends string> = readonly [K, string];

export function TabButtons<K extends string>({
  tabs,
  current,
  idBase,
  onSelect,
  className,
  activeClassName,
}: {
  tabs: readonly TabEntry<K>[];
  current: K;
  idBase: string;
  onSelect(key: K): void;
  className: string | undefined;
  activeClassName: string | undefined;
}) {
  return (
    <>
      {tabs.map(([key, label]) => (
        <button
          key={key}
          id={`${idBase}-tab-${key}`}
          type="button"
          role="tab"
          aria-selected={current === key}
          aria-controls={`${idBase}-panel`}
          className={current === key ? activeClassName : className}
          onClick={() => onSelect(key)}
        >
          {label}
        </button>
      ))}
    </>
  );
}

export function tabPanelProps(idBase: string, current: string) {
  return { id: `${idBase}-panel`, role: 'tabpanel', 'aria-labelledby': `${idBase}-tab-${current}` } as const;
}
