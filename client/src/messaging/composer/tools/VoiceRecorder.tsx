import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { toast } from 'sonner';
import { systemClock } from '@/foundation/clock';
import { usePanel } from '../pickers/panel';
import { uploadWithProgress } from '../upload';
import { deleteTargetMessage, postPendingMessage, uploadPath, type PostTarget } from './api';
import {
  createVoiceRecorder,
  durationText,
  VOICE_LIMIT_MS,
  type MediaRecorderLike,
  type RecorderPorts,
  type RecorderState,
  type StreamLike,
  type VoiceRecorder as VoiceRecorderMachine,
} from './recorder.pure';
import styles from './tools.module.css';

/** The page's microphone, recorder, clock and send steps for a target. */
export function pageRecorderPorts(target: PostTarget): RecorderPorts {
  const Recorder = typeof window !== 'undefined' ? window.MediaRecorder : undefined;
  return {
    getUserMedia: () => {
      if (!navigator.mediaDevices?.getUserMedia) return Promise.reject(new Error('no microphone'));
      return navigator.mediaDevices.getUserMedia({ audio: true }) as Promise<StreamLike>;
    },
    mediaRecorder: Recorder
      ? {
          isTypeSupported: (type) => Recorder.isTypeSupported(type),
          create: (stream, mimeType) => new Recorder(stream as MediaStream, mimeType ? { mimeType } : undefined) as unknown as MediaRecorderLike,
        }
      : null,
    clock: systemClock,
    objectUrls: { create: (blob) => URL.createObjectURL(blob), revoke: (url) => URL.revokeObjectURL(url) },
    post: (content) => postPendingMessage(target, content),
    upload: (messageId, form, total) => uploadWithProgress(uploadPath(target, messageId), form, total),
    remove: (messageId) => deleteTargetMessage(target, messageId),
    toastError: (text) => void toast.error(text),
  };
}

const IDLE: RecorderState = { phase: 'idle', elapsedMs: 0, blob: null, url: null };
const idleState = () => IDLE;
const noSubscription = () => () => {};

export interface VoiceRecorderProps {
  target: PostTarget;
  onClose(): void;
  /** Replaces the page's ports (tests). */
  ports?: RecorderPorts;
}

export function VoiceRecorder({ target, onClose, ports }: VoiceRecorderProps) {
  // Made by the effect that starts it, so a mount run twice (strict mode) gets a fresh one rather
  // than a disposed one. The target does not change while the panel is open.
  const [recorder, setRecorder] = useState<VoiceRecorderMachine | null>(null);
  const made = useRef({ ports, target });
  useEffect(() => {
    const machine = createVoiceRecorder(made.current.ports ?? pageRecorderPorts(made.current.target));
    setRecorder(machine);
    void machine.start();
    return () => machine.dispose();
  }, []);
  const state = useSyncExternalStore(recorder?.subscribe ?? noSubscription, recorder?.getState ?? idleState);
  const closeRef = useRef(onClose);
  useEffect(() => {
    closeRef.current = onClose;
  });

  const finished = state.phase === 'closed' || state.phase === 'done';
  useEffect(() => {
    if (finished) closeRef.current();
  }, [finished]);

  // Escape and a press outside drop the recording, except once it is on its way.
  const dismiss = () => {
    if (recorder && recorder.getState().phase !== 'sending') recorder.cancel();
  };
  const ref = usePanel<HTMLDivElement>(dismiss);

  const sendRef = useRef<HTMLButtonElement>(null);
  const stopped = state.phase === 'stopped';
  useEffect(() => {
    if (stopped) sendRef.current?.focus();
  }, [stopped]);

  const seconds = Math.floor(state.elapsedMs / 1000);
  return (
    <div ref={ref} className={styles.panel} role="dialog" aria-label="Message vocal">
      {state.phase === 'idle' || state.phase === 'recording' ? (
        <>
          <div className={styles.recording}>
            <span className={styles.dot} aria-hidden="true" />
            <span className={styles.time}>{durationText(state.elapsedMs)}</span>
            <div
              className={styles.track}
              role="progressbar"
              aria-label="Durée de l'enregistrement"
              aria-valuemin={0}
              aria-valuemax={VOICE_LIMIT_MS / 1000}
              aria-valuenow={seconds}
            >
              <div className={styles.fill} style={{ width: `${Math.min(100, (state.elapsedMs / VOICE_LIMIT_MS) * 100)}%` }} />
            </div>
          </div>
          <div className={styles.actions}>
            <button type="button" className={styles.secondary} onClick={() => recorder?.cancel()}>
              Annuler l'enregistrement
            </button>
            <button type="button" className={styles.danger} disabled={state.phase !== 'recording'} onClick={() => recorder?.stop()}>
              Arrêter l'enregistrement
            </button>
          </div>
        </>
      ) : (
        <>
          <span className={styles.time}>{durationText(state.elapsedMs)}</span>
          {state.url !== null && <audio className={styles.player} controls src={state.url} aria-label="Écouter le message vocal" />}
          <div className={styles.actions}>
            <button type="button" className={styles.secondary} disabled={state.phase !== 'stopped'} onClick={() => recorder?.cancel()}>
              Annuler et supprimer le message vocal
            </button>
            <button ref={sendRef} type="button" className={styles.primary} disabled={state.phase !== 'stopped'} onClick={() => void recorder?.send()}>
              Envoyer le message vocal
            </button>
          </div>
        </>
      )}
    </div>
  );
}
