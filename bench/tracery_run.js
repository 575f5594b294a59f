// Second peer: loads a tracery grammar from JSON and flattens "#origin#" COUNT
// times, one sentence a line on standard output.  Output is gathered into
// large chunks so that the peer pays for making sentences, not for one write
// call per line.  Tracery records every expansion in its symbols until the
// grammar's state is cleared, so a long run without clearing holds every
// sentence ever made (gigabytes for a million sums); the state is cleared
// every thousand sentences, which costs next to nothing and keeps the
// figure one of making sentences rather than of garbage collection.
// Usage: node tracery_run.js GRAMMAR.json COUNT   (tracery-grammar on NODE_PATH)
"use strict";
const fs = require("fs");
const tracery = require("tracery-grammar");

const [file, countText] = process.argv.slice(2);
const count = Number.parseInt(countText, 10);
if (!file || !Number.isInteger(count) || count < 0) {
  process.stderr.write("usage: node tracery_run.js GRAMMAR.json COUNT\n");
  process.exit(2);
}
const grammar = tracery.createGrammar(JSON.parse(fs.readFileSync(file, "utf8")));
const out = fs.openSync("/dev/stdout", "w");
let chunk = [];
let size = 0;
for (let i = 0; i < count; i++) {
  if (i % 1000 === 0) grammar.clearState();
  const sentence = grammar.flatten("#origin#");
  chunk.push(sentence);
  size += sentence.length + 1;
  if (size >= 1 << 16) {
    fs.writeSync(out, chunk.join("\n") + "\n");
    chunk = [];
    size = 0;
  }
}
if (chunk.length) fs.writeSync(out, chunk.join("\n") + "\n");
