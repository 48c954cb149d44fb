import { Fragment } from 'react';

/** Shows a text in which only <b>…</b> is markup; everything else stays plain text. */
export function BoldText({ text }: { text: string }) {
  const parts: Array<{ bold: boolean; text: string }> = [];
  let rest = text;
  for (;;) {
    const open = rest.indexOf('<b>');
    if (open < 0) break;
    const close = rest.indexOf('</b>', open + 3);
    if (close < 0) break;
    if (open > 0) parts.push({ bold: false, text: rest.slice(0, open) });
    parts.push({ bold: true, text: rest.slice(open + 3, close) });
    rest = rest.slice(close + 4);
  }
  if (rest) parts.push({ bold: false, text: rest });
  return (
    <>
      {parts.map((p, i) => (p.bold ? <b key={i}>{p.text}</b> : <Fragment key={i}>{p.text}</Fragment>))}
    </>
  );
}
