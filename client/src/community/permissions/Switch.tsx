import { useId, type ReactNode } from 'react';
import styles from './permissions.module.css';

/**
 * A labelled on/off switch. Disabled, it keeps its place in the keyboard order and announces
 * itself as such; `dimmed` greys out a switch that shows a state it does not really hold.
 */
export function Switch({
  label,
  description,
  checked,
  disabled = false,
  dimmed = false,
  onChange,
}: {
  label: ReactNode;
  description?: ReactNode;
  checked: boolean;
  disabled?: boolean;
  dimmed?: boolean;
  onChange(checked: boolean): void;
}) {
  const labelId = useId();
  const descriptionId = useId();
  return (
    <label className={dimmed ? `${styles.switchRow} ${styles.dimmed}` : styles.switchRow}>
      <span className={styles.switchText}>
        <span id={labelId}>{label}</span>
        {description ? <small id={descriptionId}>{description}</small> : null}
      </span>
      <button
        type="button"
        role="switch"
        className={styles.switch}
        aria-checked={checked}
        aria-disabled={disabled || undefined}
        aria-labelledby={labelId}
        aria-describedby={description ? descriptionId : undefined}
        onClick={() => {
          if (!disabled) onChange(!checked);
        }}
      />
    </label>
  );
}
