import { vi } from 'vitest';
import type { ShellApi, ShellEvent } from '../src/lib/bridge';
import type { CommandArgs, CommandName, CommandReply } from '../src/lib/commands';
import type { EventName } from '../src/lib/events';

/**
 * A record as a test writes it: any key may be left out or be null, but every key named must be one the record
 * has, so a fake reply with a key the back end does not send fails the type check.
 */
export type Loose<T> = T extends readonly (infer E)[]
  ? Loose<E>[]
  : T extends object
    ? { [K in keyof T]?: Loose<T[K]> | null }
    : T;

/** A record built from the keys a test cares about. */
export const fixture = <T>(value: Loose<T>): T => value as unknown as T;

/** A fake reply: the value, or a function of the arguments giving the value or its promise. */
export type FakeReply<N extends CommandName> =
  | Loose<CommandReply<N>>
  | ((args: CommandArgs<N>) => Loose<CommandReply<N>> | Promise<Loose<CommandReply<N>>>);

export type FakeReplies = { [N in CommandName]?: FakeReply<N> };

interface Deferred {
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

/**
 * A stand-in for the shell's script API. Commands answer from `replies` (a value or a function of the
 * arguments); commands listed in `deferred` wait until the test settles them; any other command rejects
 * as the dispatcher does for a name it does not know.
 */
export function installFakeShell(
  opts: { replies?: FakeReplies; deferred?: CommandName[]; fallback?: (name: string) => unknown } = {},
) {
  const replies: Record<string, unknown> = opts.replies ?? {};
  const deferredNames = new Set<string>(opts.deferred ?? []);
  const pending = new Map<string, Deferred[]>();
  const listeners = new Map<string, Set<(e: ShellEvent) => void>>();
  const calls: Array<{ name: string; args: Record<string, unknown> }> = [];

  const invoke = vi.fn((name: string, args: object) => {
    calls.push({ name, args: args as Record<string, unknown> });
    if (deferredNames.has(name)) {
      return new Promise((resolve, reject) => {
        const list = pending.get(name) ?? [];
        list.push({ resolve, reject });
        pending.set(name, list);
      });
    }
    if (Object.prototype.hasOwnProperty.call(replies, name)) {
      const r = replies[name];
      try {
        const v = typeof r === 'function' ? (r as (a: object) => unknown)(args) : r;
        return v instanceof Promise ? v : Promise.resolve(v);
      } catch (e) {
        return Promise.reject(e);
      }
    }
    if (opts.fallback) return Promise.resolve(opts.fallback(name));
    return Promise.reject(`Command ${name} not found`);
  });

  const listen = vi.fn((event: string, cb: (e: ShellEvent) => void) => {
    const set = listeners.get(event) ?? new Set();
    set.add(cb);
    listeners.set(event, set);
    return Promise.resolve(() => {
      set.delete(cb);
    });
  });

  const shell: ShellApi = { invoke, listen, window: { label: 'main' } };
  window.__ASLT__ = shell;

  return {
    shell,
    invoke,
    listen,
    calls,
    names: () => calls.map((c) => c.name),
    /** Delivers an event as the shell would; any name and payload, so tests can send what the page must ignore. */
    emit(event: string, payload: unknown) {
      for (const cb of [...(listeners.get(event) ?? [])]) cb({ event, payload });
    },
    listenerCount: (event: EventName) => listeners.get(event)?.size ?? 0,
    resolve<N extends CommandName>(name: N, value: Loose<CommandReply<N>>) {
      const d = pending.get(name)?.shift();
      if (!d) throw new Error(`no pending call of ${name}`);
      d.resolve(value);
    },
    reject(name: CommandName, error: unknown) {
      const d = pending.get(name)?.shift();
      if (!d) throw new Error(`no pending call of ${name}`);
      d.reject(error);
    },
    isPending: (name: CommandName) => (pending.get(name)?.length ?? 0) > 0,
  };
}

export type FakeShell = ReturnType<typeof installFakeShell>;
