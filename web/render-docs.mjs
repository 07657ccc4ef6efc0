// The documentation as HTML for the pages: node render-docs.mjs SOURCE OUT
// renders SOURCE/README.md to OUT/README.html and SOURCE/docs/*.md to
// OUT/docs/*.html, with GitHub's heading ids, so that the links between the
// pages (to their .md names) still land on the same headings.
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { Marked } from 'marked';
import { gfmHeadingId } from 'marked-gfm-heading-id';

// A link to a page of the documentation names its .md file; here it is the
// .html beside it. The README's pictures are the pages' gallery/ folder.
function pageLink(href, inDocs) {
  if (/^[a-z]+:/i.test(href) || href.startsWith('#')) return href;
  const link = href.replace(/\.md(#|$)/, '.html$1');
  return inDocs ? link : link.replace(/^docs\/gallery\//, 'gallery/');
}

function render(markdown, inDocs) {
  const marked = new Marked(gfmHeadingId(), {
    walkTokens(token) {
      if (token.type === 'link' || token.type === 'image') token.href = pageLink(token.href, inDocs);
      if (token.type === 'html') {
        token.text = token.text.replace(/(src|href)="([^"]*)"/g,
                                        (_, attribute, href) => `${attribute}="${pageLink(href, inDocs)}"`);
      }
    },
  });
  const body = marked.parse(markdown);
  const title = (markdown.match(/^# (.*)$/m) ?? [, 'mode13'])[1].replace(/`/g, '');
  return `<!doctype html>
<html lang="en">
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${title.replace(/&/g, '&amp;').replace(/</g, '&lt;')}</title>
<style>
  body { max-width: 52rem; margin: 2rem auto; padding: 0 1rem; font: 16px/1.5 sans-serif;
         color: #ddd; background: #111; }
  a { color: #fc6; }
  code, pre { font-family: monospace; background: #222; }
  pre { padding: 0.5rem; overflow-x: auto; }
  table { border-collapse: collapse; }
  th, td { border: 1px solid #444; padding: 0.2rem 0.5rem; vertical-align: top; }
</style>
${body}</html>
`;
}

const [source, out] = process.argv.slice(2);
if (!source || !out) {
  console.error('usage: node render-docs.mjs SOURCE OUT');
  process.exit(2);
}
mkdirSync(join(out, 'docs'), { recursive: true });
writeFileSync(join(out, 'README.html'), render(readFileSync(join(source, 'README.md'), 'utf8'), false));
for (const name of readdirSync(join(source, 'docs')).filter(n => n.endsWith('.md'))) {
  const html = render(readFileSync(join(source, 'docs', name), 'utf8'), true);
  writeFileSync(join(out, 'docs', `${basename(name, '.md')}.html`), html);
}
