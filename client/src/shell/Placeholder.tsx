import styles from './Placeholder.module.css';

/** Stands in for a screen that a later piece of work draws. */
export function Placeholder({ title }: { title: string }) {
  return (
    <section className={styles.placeholder}>
      <h1>{title}</h1>
    </section>
  );
}
