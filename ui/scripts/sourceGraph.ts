// Reads the interface's sources with the TypeScript parser and tells which module imports which,
// which names each module exports and which of them another file uses. The layer and leftover
// tests read it; run by hand (`node scripts/sourceGraph.ts`) it prints the figures.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import ts from 'typescript';

export interface ImportEdge {
  from: string; // path relative to the source root, with extension
  to: string;
  names: string[] | 'all'; // imported names; 'all' for a namespace, side-effect or dynamic import
}

export interface SourceModule {
  path: string;
  exports: string[];
}

export interface SourceGraph {
  modules: Map<string, SourceModule>;
  edges: ImportEdge[];
}

const SOURCE_FILE = /\.(ts|tsx)$/;
const SCRIPT_FILE = /\.(ts|tsx|mjs|js)$/;

export function listSources(root: string, pattern = SOURCE_FILE): string[] {
  const out: string[] = [];
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const full = join(dir, entry.name);
      if (entry.isDirectory()) {
        if (entry.name !== 'node_modules') walk(full);
      }
      else if (pattern.test(entry.name) && !entry.name.endsWith('.d.ts') && entry.name !== 'node_modules') out.push(full);
    }
  };
  walk(root);
  return out.sort();
}

const EXTENSIONS = ['', '.ts', '.tsx', '/index.ts', '/index.tsx'];

// Relative specifiers, and `/src/…` as a page served by the development server names a module.
function resolveSpecifier(fromFile: string, specifier: string, root: string, known: Set<string>): string | null {
  let base: string;
  if (specifier.startsWith('.')) base = resolve(dirname(fromFile), specifier);
  else if (specifier.startsWith('/src/')) base = resolve(root, specifier.slice('/src/'.length));
  else return null;
  for (const ext of EXTENSIONS) if (known.has(base + ext)) return base + ext;
  return null;
}

function hasExportModifier(node: ts.Node): boolean {
  return (ts.canHaveModifiers(node) ? ts.getModifiers(node) : undefined)?.some((m) => m.kind === ts.SyntaxKind.ExportKeyword) ?? false;
}

function isDefault(node: ts.Node): boolean {
  return (ts.canHaveModifiers(node) ? ts.getModifiers(node) : undefined)?.some((m) => m.kind === ts.SyntaxKind.DefaultKeyword) ?? false;
}

interface RawImport {
  specifier: string;
  names: string[] | 'all';
}

// The names a whole-module binding (`import * as m`, `const m = await import(…)`) is read by:
// `m.name`, and `m.Name` in a type. A spread into a stand-in (a mock's module) reads none of
// them; any other use may read any, so it counts as reading them all.
function namesReadThrough(binding: ts.Identifier, source: ts.SourceFile): string[] | 'all' {
  const names = new Set<string>();
  let all = false;
  const visit = (node: ts.Node) => {
    if (all) return;
    if (ts.isIdentifier(node) && node !== binding && node.text === binding.text) {
      const parent = node.parent;
      if (ts.isPropertyAccessExpression(parent) && parent.expression === node) names.add(parent.name.text);
      else if (ts.isQualifiedName(parent) && parent.left === node) names.add(parent.right.text);
      else if (ts.isSpreadAssignment(parent) || ts.isSpreadElement(parent)) {
        // a stand-in made of the whole module
      } else if (!(ts.isPropertyAccessExpression(parent) && parent.name === node) && !(ts.isPropertyAssignment(parent) && parent.name === node)) {
        all = true;
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return all ? 'all' : [...names];
}

// The names an `await import('…')` takes: the ones destructured, the one read off it, or those
// read through the binding it is stored in; 'all' when it is used any other way.
function namesOfDynamicImport(call: ts.CallExpression, source: ts.SourceFile): string[] | 'all' {
  if (!ts.isAwaitExpression(call.parent)) return 'all';
  let node: ts.Node = call.parent;
  while (ts.isParenthesizedExpression(node.parent)) node = node.parent;
  const parent = node.parent;
  if (ts.isPropertyAccessExpression(parent) && parent.expression === node) return [parent.name.text];
  if (!ts.isVariableDeclaration(parent) || parent.initializer !== node) return 'all';
  if (ts.isIdentifier(parent.name)) return namesReadThrough(parent.name, source);
  if (!ts.isObjectBindingPattern(parent.name)) return 'all';
  const names: string[] = [];
  for (const el of parent.name.elements) {
    const key = el.propertyName ?? el.name;
    if (el.dotDotDotToken || !ts.isIdentifier(key)) return 'all';
    names.push(key.text);
  }
  return names;
}

// A page script's `import('/src/…')` inside a string: the names destructured in front of it, else all.
const PAGE_IMPORT = /(?:\{([^{}]*)\}\s*=\s*await\s+)?import\(\s*'(\/src\/[^']+)'\s*\)/g;
function pageScriptImports(text: string): RawImport[] {
  return [...text.matchAll(PAGE_IMPORT)].map((m) => ({
    specifier: m[2],
    names: m[1] === undefined ? 'all' : m[1].split(',').map((part) => part.split(':')[0].trim()).filter(Boolean),
  }));
}

function readModule(text: string, fileName: string): { exports: string[]; imports: RawImport[] } {
  const source = ts.createSourceFile(fileName, text, ts.ScriptTarget.ES2022, true, fileName.endsWith('.tsx') ? ts.ScriptKind.TSX : fileName.endsWith('.ts') ? ts.ScriptKind.TS : ts.ScriptKind.JS);
  const exports: string[] = [];
  const imports: RawImport[] = [];
  for (const statement of source.statements) {
    if (ts.isImportDeclaration(statement) && ts.isStringLiteral(statement.moduleSpecifier)) {
      const clause = statement.importClause;
      const specifier = statement.moduleSpecifier.text;
      if (!clause) {
        imports.push({ specifier, names: 'all' });
        continue;
      }
      const names: string[] = [];
      if (clause.name) names.push('default');
      const bindings = clause.namedBindings;
      if (bindings && ts.isNamespaceImport(bindings)) {
        imports.push({ specifier, names: namesReadThrough(bindings.name, source) });
        continue;
      }
      if (bindings) for (const el of bindings.elements) names.push((el.propertyName ?? el.name).text);
      imports.push({ specifier, names });
    } else if (ts.isExportDeclaration(statement)) {
      const specifier = statement.moduleSpecifier && ts.isStringLiteral(statement.moduleSpecifier) ? statement.moduleSpecifier.text : null;
      const clause = statement.exportClause;
      if (!clause) {
        if (specifier) imports.push({ specifier, names: 'all' });
        continue;
      }
      if (ts.isNamespaceExport(clause)) {
        exports.push(clause.name.text);
        if (specifier) imports.push({ specifier, names: 'all' });
        continue;
      }
      const used: string[] = [];
      for (const el of clause.elements) {
        exports.push(el.name.text);
        used.push((el.propertyName ?? el.name).text);
      }
      if (specifier) imports.push({ specifier, names: used });
    } else if (ts.isModuleDeclaration(statement) && ts.isStringLiteral(statement.name)) {
      // `declare module '…'` adds to that module's types: it depends on the module as an import does.
      imports.push({ specifier: statement.name.text, names: [] });
    } else if (ts.isExportAssignment(statement)) {
      exports.push('default');
    } else if (hasExportModifier(statement)) {
      if (isDefault(statement)) exports.push('default');
      else if (ts.isVariableStatement(statement)) {
        for (const decl of statement.declarationList.declarations) {
          if (ts.isIdentifier(decl.name)) exports.push(decl.name.text);
        }
      } else if (
        (ts.isFunctionDeclaration(statement) ||
          ts.isClassDeclaration(statement) ||
          ts.isInterfaceDeclaration(statement) ||
          ts.isTypeAliasDeclaration(statement) ||
          ts.isEnumDeclaration(statement)) &&
        statement.name
      ) {
        exports.push(statement.name.text);
      }
    }
  }
  // Dynamic imports, `import('…')` types and `new URL('…', import.meta.url)` workers. A module's
  // whole type (`typeof import('…')`, as a mock's original is typed) names none of its exports.
  const visit = (node: ts.Node) => {
    if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword) {
      const arg = node.arguments[0];
      if (arg && ts.isStringLiteral(arg)) imports.push({ specifier: arg.text, names: namesOfDynamicImport(node, source) });
    } else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument) && ts.isStringLiteral(node.argument.literal)) {
      let qualifier = node.qualifier;
      while (qualifier && ts.isQualifiedName(qualifier)) qualifier = qualifier.left;
      imports.push({ specifier: node.argument.literal.text, names: qualifier ? [qualifier.text] : [] });
    } else if (ts.isNewExpression(node) && ts.isIdentifier(node.expression) && node.expression.text === 'URL') {
      const arg = node.arguments?.[0];
      if (arg && ts.isStringLiteral(arg) && arg.text.startsWith('.')) imports.push({ specifier: arg.text, names: 'all' });
    } else if (
      ts.isCallExpression(node) &&
      ts.isPropertyAccessExpression(node.expression) &&
      ts.isIdentifier(node.expression.expression) &&
      node.expression.expression.text === 'vi' &&
      ['mock', 'doMock', 'importActual'].includes(node.expression.name.text)
    ) {
      const arg = node.arguments[0];
      if (arg && ts.isStringLiteral(arg)) imports.push({ specifier: arg.text, names: [] });
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return { exports, imports };
}

// Reads every source under `root`, and the scripts under `extraRoots` as importers only (browser
// and contract tests and benchmarks use some of the interface's modules).
export function readSourceGraph(root: string, extraRoots: string[] = []): SourceGraph {
  const ownFiles = listSources(root);
  const extraFiles = extraRoots.flatMap((r) => listSources(r, SCRIPT_FILE));
  const known = new Set([...ownFiles, ...extraFiles]);
  const modules = new Map<string, SourceModule>();
  const edges: ImportEdge[] = [];
  for (const file of [...ownFiles, ...extraFiles]) {
    const { exports, imports } = readModule(readFileSync(file, 'utf8'), file);
    // Dynamic imports inside a page script are strings to the parser: find `import('/src/…')` by text.
    if (!SOURCE_FILE.test(file)) imports.push(...pageScriptImports(readFileSync(file, 'utf8')));
    const own = file.startsWith(root + '/');
    const path = own ? relative(root, file) : file;
    if (own) modules.set(path, { path, exports });
    for (const imp of imports) {
      const target = resolveSpecifier(file, imp.specifier, root, known);
      if (!target || !target.startsWith(root + '/')) continue;
      edges.push({ from: path, to: relative(root, target), names: imp.names });
    }
  }
  return { modules, edges };
}

// The folder a module belongs to; files at the top of the source root belong to the root itself.
export function folderOf(path: string): string {
  const slash = path.indexOf('/');
  return slash < 0 ? '.' : path.slice(0, slash);
}

// Tests and their helpers (`testFixtures.ts`, `testI18n.tsx`, …) set screens up from any folder.
export const isTestFile = (path: string) => /\.test\.(ts|tsx)$/.test(path) || /(^|\/)test[A-Z][^/]*\.(ts|tsx)$/.test(path);

// Folder-to-folder arrows of the product's modules (tests left out: a test may reach anything
// it needs to set a screen up), each with one module import that makes it.
export function folderArrows(graph: SourceGraph): Map<string, Map<string, ImportEdge>> {
  const arrows = new Map<string, Map<string, ImportEdge>>();
  for (const edge of graph.edges) {
    if (isTestFile(edge.from) || !graph.modules.has(edge.from)) continue;
    const a = folderOf(edge.from);
    const b = folderOf(edge.to);
    if (a === b) continue;
    const row = arrows.get(a) ?? new Map<string, ImportEdge>();
    if (!row.has(b)) row.set(b, edge);
    arrows.set(a, row);
  }
  return arrows;
}

// Strongly connected groups of more than one folder (Tarjan's algorithm).
export function folderCycles(arrows: Map<string, Map<string, ImportEdge>>): string[][] {
  let index = 0;
  const indexOf = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const groups: string[][] = [];
  const nodes = new Set<string>([...arrows.keys(), ...[...arrows.values()].flatMap((row) => [...row.keys()])]);
  const connect = (v: string) => {
    indexOf.set(v, index);
    low.set(v, index);
    index += 1;
    stack.push(v);
    onStack.add(v);
    for (const w of arrows.get(v)?.keys() ?? []) {
      if (!indexOf.has(w)) {
        connect(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v)!, indexOf.get(w)!));
    }
    if (low.get(v) === indexOf.get(v)) {
      const group: string[] = [];
      let w: string;
      do {
        w = stack.pop()!;
        onStack.delete(w);
        group.push(w);
      } while (w !== v);
      if (group.length > 1) groups.push(group.sort());
    }
  };
  for (const v of [...nodes].sort()) if (!indexOf.has(v)) connect(v);
  return groups;
}

// Imports of the product's modules from a folder that is not below their own in `order`
// (lowest first). A folder missing from the order counts as one that runs back up, so a new
// folder has to be placed.
export function upwardImports(graph: SourceGraph, order: readonly string[]): ImportEdge[] {
  const rank = new Map(order.map((f, i) => [f, i]));
  return graph.edges
    .filter((e) => {
      if (isTestFile(e.from) || !graph.modules.has(e.from) || folderOf(e.from) === folderOf(e.to)) return false;
      const a = rank.get(folderOf(e.from));
      const b = rank.get(folderOf(e.to));
      return a === undefined || b === undefined || b >= a;
    })
    .sort((x, y) => `${x.from} ${x.to}`.localeCompare(`${y.from} ${y.to}`));
}

// Exported names that no other file imports (a name a test imports counts as used).
export function unusedExports(graph: SourceGraph): string[] {
  const used = new Map<string, Set<string> | 'all'>();
  for (const edge of graph.edges) {
    if (edge.from === edge.to) continue;
    const prior = used.get(edge.to);
    if (prior === 'all') continue;
    if (edge.names === 'all') used.set(edge.to, 'all');
    else used.set(edge.to, new Set([...(prior ?? []), ...edge.names]));
  }
  const out: string[] = [];
  for (const mod of graph.modules.values()) {
    const names = used.get(mod.path);
    if (names === 'all') continue;
    for (const name of mod.exports) if (!names?.has(name)) out.push(`${mod.path}: ${name}`);
  }
  return out.sort();
}

// Where the interface's modules are imported from outside `ui/src`.
export const importerRoots = (root: string) => [resolve(root, '../browser-tests'), resolve(root, '../contract'), resolve(root, '../../bench')];

const isMain = process.argv[1] && resolve(process.argv[1]) === resolve(new URL(import.meta.url).pathname);
if (isMain) {
  const root = process.env.KORVA_UI_SRC ?? resolve(dirname(new URL(import.meta.url).pathname), '../src');
  const graph = readSourceGraph(root, importerRoots(root));
  const arrows = folderArrows(graph);
  const order = process.argv.slice(2);
  console.log('folder arrows:', [...arrows].map(([a, row]) => `${a} -> ${[...row.keys()].sort().join(',')}`).join('\n'));
  console.log('cycles:', JSON.stringify(folderCycles(arrows)));
  if (order.length) {
    const up = upwardImports(graph, order);
    const pairs = new Set(up.map((e) => `${folderOf(e.from)} -> ${folderOf(e.to)}`));
    console.log(`folder arrows running up: ${pairs.size}\n${[...pairs].join('\n')}`);
    console.log(`module imports running up: ${up.length}\n${up.map((e) => `${e.from} -> ${e.to}`).join('\n')}`);
  }
  console.log('unused exports:', unusedExports(graph).length, '\n' + unusedExports(graph).join('\n'));
}
