import { toast } from 'sonner';

/**
 * Copies to the clipboard and says so. Without `failureMessage` a refusal stays silent: a success
 * toast would lie. Resolves with whether the text was copied.
 */
export async function copyText(text: string, successMessage: string, failureMessage?: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    if (failureMessage) toast.error(failureMessage);
    return false;
  }
  toast.success(successMessage);
  return true;
}
