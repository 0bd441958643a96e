// Names that a plain object used as a lookup table would find on Object's prototype.
export const HOSTILE_KEYS = [
  'constructor', 'CONSTRUCTOR', 'Constructor', '__proto__', '__PROTO__', '__Proto__', 'toString', 'tostring',
  'TOSTRING', 'hasOwnProperty', 'hasownproperty', 'prototype', 'PROTOTYPE', 'valueOf', 'valueof', 'VALUEOF',
  '__defineGetter__', 'isPrototypeOf',
];
