// Follows the game's running state after a launch: one interval that asks the back end for the state every
// 2000 ms, reports each change and the end of a run, and stops at the first "idle".

export type GameStateCallback = (state: string) => void;
export type GameExitCallback = (exit: { quick: boolean }) => void;

export const GAME_POLL_MS = 2000;

/** Callbacks, timer and the last state the poller knows of. */
export const gameWatch: {
  onStateChanged: GameStateCallback | null;
  onExited: GameExitCallback | null;
  timer: ReturnType<typeof setInterval> | null;
  lastState: string;
} = { onStateChanged: null, onExited: null, timer: null, lastState: 'idle' };

function stop() {
  if (gameWatch.timer !== null) clearInterval(gameWatch.timer);
  gameWatch.timer = null;
}

function onReply(state: string) {
  const before = gameWatch.lastState;
  if (state !== before) {
    gameWatch.lastState = state;
    gameWatch.onStateChanged?.(state);
    // A run ended: "quick" when the game was never seen running.
    if (state === 'idle') gameWatch.onExited?.({ quick: before === 'launching' });
  }
  if (state === 'idle') stop();
}

/**
 * Starts the interval unless one runs. `known` is the state the caller already holds (the page's first read), so
 * the first reply is compared with it; without it the last known state stays as it is.
 */
export function startGameStatePoller(readState: () => Promise<string>, known?: string): void {
  if (gameWatch.timer !== null) return;
  if (known !== undefined) gameWatch.lastState = known;
  gameWatch.timer = setInterval(() => {
    // A failed read is ignored; the next tick asks again.
    readState().then(onReply, () => {});
  }, GAME_POLL_MS);
}

/** A launch is under way: "launching" becomes the last known state (no callback) and the poller starts. */
export function noteLaunched(readState: () => Promise<string>): void {
  gameWatch.lastState = 'launching';
  startGameStatePoller(readState);
}
