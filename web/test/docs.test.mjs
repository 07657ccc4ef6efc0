// The documentation's links: every link from README.md and docs/*.md to a
// file of the repository names one that exists, and every #anchor names a
// heading of its page (GitHub's ids, which the rendered pages use too).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import GithubSlugger from 'github-slugger';
import { Lexer } from 'marked';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const pages = ['README.md', ...readdirSync(join(root, 'docs')).filter(n => n.endsWith('.md'))
                                 .map(n => join('docs', n))];

// Every token of a Markdown text, nested ones included.
function* tokens(list) {
  for (const token of list) {
    yield token;
    for (const key of ['tokens', 'items']) if (token[key]) yield* tokens(token[key]);
    if (token.type === 'table') {
      for (const cell of [...token.header, ...token.rows.flat()]) yield* tokens(cell.tokens);
    }
  }
}

function parse(file) {
  const list = Lexer.lex(readFileSync(join(root, file), 'utf8'));
  const slugger = new GithubSlugger();
  const anchors = new Set();
  const links = [];
  for (const token of tokens(list)) {
    if (token.type === 'heading') anchors.add(slugger.slug(token.text));
    if (token.type === 'link' || token.type === 'image') links.push(token.href);
    if (token.type === 'html') for (const [, href] of token.text.matchAll(/(?:src|href)="([^"]*)"/g)) links.push(href);
  }
  return { anchors, links };
}

const parsed = new Map(pages.map(file => [file, parse(file)]));

test('every documentation page is linked from the README or the index', () => {
  const linked = new Set();
  for (const file of ['README.md', 'docs/README.md']) {
    for (const href of parsed.get(file).links) {
      linked.add(relative(root, resolve(root, dirname(file), href.split('#')[0])));
    }
  }
  for (const file of pages.filter(p => p !== 'README.md')) assert.ok(linked.has(file), `${file} is linked nowhere`);
});

test('every link names a file that exists, and a heading of it', () => {
  const broken = [];
  for (const [file, { links }] of parsed) {
    for (const href of links) {
      if (/^[a-z]+:/i.test(href)) continue; // a web address
      const [path, anchor] = href.split('#');
      const target = path ? relative(root, resolve(root, dirname(file), path)) : file;
      if (!existsSync(join(root, target))) { broken.push(`${file}: ${href} (no such file)`); continue; }
      if (anchor === undefined) continue;
      const page = parsed.get(target);
      if (!page || statSync(join(root, target)).isDirectory()) { broken.push(`${file}: ${href} (not a page)`); continue; }
      if (!page.anchors.has(anchor)) broken.push(`${file}: ${href} (no such heading)`);
    }
  }
  assert.deepEqual(broken, []);
});

test('each page of docs/ opens with its title, a way back and its contents', () => {
  for (const file of pages.filter(p => p.startsWith('docs/') && p !== 'docs/README.md')) {
    const text = readFileSync(join(root, file), 'utf8');
    assert.match(text, /^# .+\n\n\[mode13\]\(\.\.\/README\.md\)/, file);
    const sections = (text.match(/^## /gm) ?? []).length;
    if (sections > 1) assert.match(text, /\n- \[[^\]]+\]\(#[^)]+\)\n/, `${file} has no table of contents`);
  }
});
