// One collator per language: making one opens the language's collation rules, which costs far more than using it.
const collators = new Map<string, Intl.Collator>();

/** The shared collator of a language. */
export function collatorFor(language: string): Intl.Collator {
  let collator = collators.get(language);
  if (!collator) {
    collator = new Intl.Collator(language);
    collators.set(language, collator);
  }
  return collator;
}
