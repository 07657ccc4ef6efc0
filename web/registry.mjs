// The registry of programs, read through programs/registry.sh, which checks
// it: [{ name, description }] in the registry's order.
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const reader = join(dirname(fileURLToPath(import.meta.url)), '..', 'programs', 'registry.sh');

export function programs() {
  return execFileSync('sh', [reader, 'name', 'description'], { encoding: 'utf8' })
    .split('\n').filter(line => line !== '')
    .map(line => { const [name, description] = line.split('\t'); return { name, description }; });
}
