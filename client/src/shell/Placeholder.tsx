import styles from './Placeholder.module.css';

/** Stands in for a screen that a later piece of work draws; `standalone` when outside the layout's main area. */
export function Placeholder({ title, standalone = false }: { title: string; standalone?: boolean }) {
  const Box = standalone ? 'main' : 'section';
  return (
    <Box className={styles.placeholder}>
      <h1>{title}</h1>
    </Box>
  );
}
