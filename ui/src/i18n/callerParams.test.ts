// Every text a caller asks for by its key gets the placeholders that text uses: a call that names
// a key and passes an object of parameters must pass each placeholder of that key's text (the six
// tables share one placeholder set per key, which tables.test.ts holds), else the person reads
// "{message}" on the screen.
import { readFileSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import ts from 'typescript';
import { expect, it } from 'vitest';
import { listSources } from '../../scripts/sourceGraph.ts';
import en from './tables/en.json';

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;
const TABLE: Record<string, string> = en;

function placeholdersOf(key: string): string[] {
  return [...new Set([...TABLE[key].matchAll(PLACEHOLDER)].map((m) => m[1]))];
}

// The names an object literal surely carries; null when a spread or a computed name may bring more.
function literalNames(node: ts.ObjectLiteralExpression): Set<string> | null {
  const names = new Set<string>();
  for (const property of node.properties) {
    if (ts.isSpreadAssignment(property)) return null;
    const name = property.name;
    if (!name) return null;
    if (ts.isIdentifier(name) || ts.isStringLiteral(name) || ts.isNumericLiteral(name)) names.add(name.text);
    else return null;
  }
  return names;
}

// The keys an expression names: a literal, or either side of a condition.
function literalKeys(node: ts.Expression): ts.StringLiteralLike[] {
  if (ts.isParenthesizedExpression(node)) return literalKeys(node.expression);
  if (ts.isConditionalExpression(node)) return [...literalKeys(node.whenTrue), ...literalKeys(node.whenFalse)];
  return ts.isStringLiteralLike(node) && Object.hasOwn(TABLE, node.text) ? [node] : [];
}

function propertyValue(node: ts.ObjectLiteralExpression, name: string): ts.Expression | undefined {
  for (const property of node.properties) {
    if (ts.isPropertyAssignment(property) && ts.isIdentifier(property.name) && property.name.text === name) return property.initializer;
  }
  return undefined;
}

// Calls that name a key and give an object literal right after it, and `{ key, params }` entries
// read by a caller later.
function missingParams(fileName: string, text: string): string[] {
  const source = ts.createSourceFile(fileName, text, ts.ScriptTarget.Latest, true, fileName.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const faults: string[] = [];
  const check = (keyNode: ts.Expression, params: ts.Expression | undefined) => {
    if (!params || !ts.isObjectLiteralExpression(params)) return;
    const given = literalNames(params);
    if (!given) return;
    for (const key of literalKeys(keyNode)) {
      const missing = placeholdersOf(key.text).filter((name) => !given.has(name));
      if (missing.length === 0) continue;
      const { line } = source.getLineAndCharacterOfPosition(key.getStart());
      faults.push(`${fileName}:${line + 1} ${key.text}: {${missing.join('}, {')}} not passed`);
    }
  };
  const visit = (node: ts.Node) => {
    if (ts.isCallExpression(node)) node.arguments.forEach((argument, i) => check(argument, node.arguments[i + 1]));
    if (ts.isObjectLiteralExpression(node)) {
      const key = propertyValue(node, 'key');
      if (key) check(key, propertyValue(node, 'params'));
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return faults;
}

it('passes every placeholder of a text where a caller names its key', { timeout: 60_000 }, () => {
  const root = resolve(__dirname, '..');
  const faults = listSources(root)
    .filter((file) => !/\.test\.tsx?$/.test(file))
    .flatMap((file) => missingParams(relative(root, file), readFileSync(join(file), 'utf8')));
  expect(faults).toEqual([]);
});

it.each([
  ['a parameter the text does not use', "t('vaultSave.failedBody', { error: e, secs: 3, index: 1 })", ['{message} not passed']],
  ['all of them, shorthand included', "const message = ''; t('vaultSave.failedBody', { message, secs: 3, index: 1 })", []],
  ['through translate', "translate(pack, 'vaultSave.failedBody', { message: '' })", ['{secs}, {index} not passed']],
  ['a spread, which may bring them', "t('vaultSave.failedBody', { ...rest })", []],
  ['no object given', "t('vaultSave.failedBody')", []],
  ['a key chosen by a condition', "t(n === 1 ? 'areas.titleOne' : 'areas.title', { count: n })", ['{area} not passed', '{area} not passed']],
  ['a key and its parameters kept for later', "const notice = { key: 'nav.connServerActive', params: { hostName: h } }", ['{host} not passed']],
])('a call with %s', (_name, code, expected) => {
  expect(missingParams('x.ts', code).map((fault) => fault.replace(/^.*?: /, ''))).toEqual(expected);
});
