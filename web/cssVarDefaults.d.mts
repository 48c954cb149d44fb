export function scopeVarDefaults(css: string): string;
