// The pieces every form is made of, so that a dialog names its fields instead of drawing them.
import type { ReactNode } from 'react';
import ui from './ui.module.css';

/** A labelled control: the label above, the control below; a click on the label reaches it. */
export function Field({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <label className={ui.field}>
      <span className={ui.label}>{label}</span>
      {children}
    </label>
  );
}

/** Values with their French labels, in display order. */
export type Options<V extends string | number> = readonly (readonly [V, string])[];

export function SelectField<V extends string | number>({
  label,
  value,
  options,
  onChange,
}: {
  label: ReactNode;
  value: V;
  options: Options<V>;
  onChange(value: NoInfer<V>): void;
}) {
  return (
    <Field label={label}>
      <select className={ui.select} value={value} onChange={(e) => onChange((typeof value === 'number' ? Number(e.target.value) : e.target.value) as V)}>
        {options.map(([v, text]) => (
          <option key={v} value={v}>
            {text}
          </option>
        ))}
      </select>
    </Field>
  );
}

export function CheckboxField({ checked, onChange, children }: { checked: boolean; onChange(checked: boolean): void; children: ReactNode }) {
  return (
    <label className={ui.checkbox}>
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      {children}
    </label>
  );
}

/** A slider with its current value in the label. */
export function RangeField({
  label,
  value,
  min,
  max,
  step,
  onChange,
}: {
  label: ReactNode;
  value: number;
  min: number;
  max: number;
  step?: number;
  onChange(value: number): void;
}) {
  return (
    <Field label={label}>
      <input type="range" min={min} max={max} step={step} value={value} onChange={(e) => onChange(Number(e.target.value))} />
    </Field>
  );
}

/** A large button that picks one option: a title, a hint and, before them, an optional picture. */
export function ChoiceButton({
  title,
  hint,
  picture,
  active,
  radio = false,
  onClick,
}: {
  title: ReactNode;
  hint?: ReactNode;
  picture?: ReactNode;
  active?: boolean;
  radio?: boolean;
  onClick(): void;
}) {
  return (
    <button
      type="button"
      role={radio ? 'radio' : undefined}
      aria-checked={radio ? !!active : undefined}
      className={active ? `${ui.choice} ${ui.choiceActive}` : ui.choice}
      onClick={onClick}
    >
      {picture}
      <span>
        <strong>{title}</strong>
        {hint}
      </span>
    </button>
  );
}

export interface Choice<V extends string> {
  value: V;
  label: string;
  hint: string;
}

/** One value picked among large buttons, announced as a group of radio buttons. */
export function ChoiceGroup<V extends string>({
  label,
  value,
  choices,
  onChange,
}: {
  label: string;
  value: V;
  choices: readonly Choice<V>[];
  onChange(value: NoInfer<V>): void;
}) {
  return (
    <div className={ui.field} role="radiogroup" aria-label={label}>
      <span className={ui.label}>{label}</span>
      {choices.map((c) => (
        <ChoiceButton key={c.value} radio active={value === c.value} title={c.label} hint={<small>{c.hint}</small>} onClick={() => onChange(c.value)} />
      ))}
    </div>
  );
}

/** "Annuler" and the submit button of a form; the submit shows `pendingLabel` while it runs. */
export function FormActions({
  onCancel,
  cancelLabel = 'Annuler',
  submitLabel,
  pending = false,
  pendingLabel,
  disabled = false,
}: {
  onCancel(): void;
  cancelLabel?: string;
  submitLabel: string;
  pending?: boolean;
  pendingLabel?: string;
  disabled?: boolean;
}) {
  return (
    <div className={ui.actions}>
      <button type="button" className={ui.secondary} onClick={onCancel}>
        {cancelLabel}
      </button>
      <button type="submit" className={ui.primary} disabled={disabled || pending}>
        {pending && pendingLabel ? pendingLabel : submitLabel}
      </button>
    </div>
  );
}

/** A form that never reloads the page: Enter and the submit button call `onSubmit`. */
export function Form({ onSubmit, children, className }: { onSubmit(): void; children: ReactNode; className?: string }) {
  return (
    <form
      className={className}
      onSubmit={(e) => {
        e.preventDefault();
        onSubmit();
      }}
    >
      {children}
    </form>
  );
}
