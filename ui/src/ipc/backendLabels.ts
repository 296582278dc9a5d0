// The back end's own labels, the very same texts as diagnostics::BACKEND_SOURCE_TAG and
// diagnostics::ENGINE_VERSION_LABEL; a back-end test compares them with these lines.
export const BACKEND_SOURCE_TAG = 'SHELL';
export const ENGINE_VERSION_LABEL = '2.9.0-korva.linux.b01';
