// The message lookup the models take: the active pack's text for a key, with {name} filled in.
export type Translate = (key: string, values?: Record<string, string | number>) => string;

// Without a translator a model uses its own English texts, filled the same way.
export function englishTranslator(texts: Readonly<Record<string, string>>): Translate {
  return (key, values) => {
    let text = texts[key] ?? key;
    for (const [name, value] of Object.entries(values ?? {})) text = text.split(`{${name}}`).join(String(value));
    return text;
  };
}
