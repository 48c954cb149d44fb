import { describe, expect, it } from 'vitest';
import { scopeVarDefaults } from '../cssVarDefaults.mjs';

const DEFAULTS = '*,:after,:before{--tw-translate-x:0;--tw-rotate:0;--tw-shadow:0 0 #0000;--tw-pan-x: }';

describe('Tailwind variable defaults given only to the rules that read them', () => {
  it.each<[string, string, string]>([
    [
      'readers of a default, one selector list, in the first place of the sheet',
      `${DEFAULTS}.block{display:block}.rotate-3{--tw-rotate:3deg;transform:translate(var(--tw-translate-x)) rotate(var(--tw-rotate))}.shadow,.shadow-lg{box-shadow:var(--tw-shadow)}`,
      ':where(.rotate-3,.shadow,.shadow-lg){--tw-translate-x:0;--tw-rotate:0;--tw-shadow:0 0 #0000;--tw-pan-x: }' +
        '.block{display:block}.rotate-3{--tw-rotate:3deg;transform:translate(var(--tw-translate-x)) rotate(var(--tw-rotate))}.shadow,.shadow-lg{box-shadow:var(--tw-shadow)}',
    ],
    [
      'a variable the sheet sets itself (not a default) makes no reader; a reader inside @media and a state count',
      `${DEFAULTS}.bg-white{--tw-bg-opacity:1;background-color:rgb(255 255 255/var(--tw-bg-opacity,1))}.hover\\:shadow:hover{box-shadow:var(--tw-shadow)}@media (min-width:640px){.sm\\:touch-pan-x{touch-action:var(--tw-pan-x)}}`,
      ':where(.hover\\:shadow:hover,.sm\\:touch-pan-x){--tw-translate-x:0;--tw-rotate:0;--tw-shadow:0 0 #0000;--tw-pan-x: }' +
        '.bg-white{--tw-bg-opacity:1;background-color:rgb(255 255 255/var(--tw-bg-opacity,1))}.hover\\:shadow:hover{box-shadow:var(--tw-shadow)}@media (min-width:640px){.sm\\:touch-pan-x{touch-action:var(--tw-pan-x)}}',
    ],
    [
      'pseudo-elements stay outside :where(); commas inside :not() do not split; keyframe steps and comments are no selectors',
      `${DEFAULTS}/*! note */.a:not(.b,.c)>.d{transform:rotate(var(--tw-rotate))}.after\\:x:after{box-shadow:var(--tw-shadow)}@keyframes k{to{transform:rotate(var(--tw-rotate))}}`,
      ':where(.a:not(.b,.c)>.d)' +
        ',:where(.after\\:x):after{--tw-translate-x:0;--tw-rotate:0;--tw-shadow:0 0 #0000;--tw-pan-x: }' +
        '/*! note */.a:not(.b,.c)>.d{transform:rotate(var(--tw-rotate))}.after\\:x:after{box-shadow:var(--tw-shadow)}@keyframes k{to{transform:rotate(var(--tw-rotate))}}',
    ],
    ['no reader: the defaults rule goes', `${DEFAULTS}.block{display:block}`, '.block{display:block}'],
    [
      'a sheet that does not start with the defaults rule stays as it is',
      `.block{display:block}${DEFAULTS}.shadow{box-shadow:var(--tw-shadow)}`,
      `.block{display:block}${DEFAULTS}.shadow{box-shadow:var(--tw-shadow)}`,
    ],
  ])('%s', (_name, css, expected) => {
    expect(scopeVarDefaults(css)).toBe(expected);
  });
});
