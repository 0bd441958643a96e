import { useEffect, useState } from 'react';
import { qrModulesPath } from './twoFactor.pure';
import styles from '../settings.module.css';

interface Symbol {
  text: string;
  modules: number;
  path: string;
}

/** A QR code drawn as SVG elements (never markup from a string); the encoder loads on first use. */
export function QrCode({ text, pixels = 180, margin = 1 }: { text: string; pixels?: number; margin?: number }) {
  const [symbol, setSymbol] = useState<Symbol | null>(null);

  useEffect(() => {
    let live = true;
    import('qrcode')
      .then(({ create }) => {
        const { modules } = create(text, { errorCorrectionLevel: 'M' });
        const path = qrModulesPath(modules.size, (row, col) => !!modules.get(row, col), margin);
        if (live) setSymbol({ text, modules: modules.size, path });
      })
      .catch((err: unknown) => console.error('[settings] QR code', err));
    return () => {
      live = false;
    };
  }, [text, margin]);

  if (symbol?.text !== text) {
    return (
      <div className={styles.qrLoading} style={{ width: pixels, height: pixels }}>
        Chargement...
      </div>
    );
  }
  const side = symbol.modules + 2 * margin;
  return (
    <svg
      role="img"
      aria-label="QR code d'activation"
      data-testid="totp-qr"
      width={pixels}
      height={pixels}
      viewBox={`0 0 ${side} ${side}`}
      shapeRendering="crispEdges"
      className={styles.qr}
    >
      <rect width={side} height={side} fill="#fff" />
      <path d={symbol.path} fill="#000" />
    </svg>
  );
}
