/** Calls `fn` on each item in turn, each call waiting for the one before; a rejected call ends the run. */
export async function oneAfterAnother<T>(items: readonly T[], fn: (item: T) => Promise<unknown>): Promise<void> {
  for (const item of items) {
    try {
      await fn(item);
    } catch {
      return;
    }
  }
}
