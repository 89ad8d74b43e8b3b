// Loads modules of this folder (tools/match), or ends the program with
// status 77 (a skipped test) when the rules library they need is not
// installed.

export async function importOrSkip(...files) {
  try {
    return await Promise.all(files.map((f) => import(new URL(f, import.meta.url))));
  } catch (e) {
    if (e.code !== 'ERR_MODULE_NOT_FOUND' || !String(e.message).includes('chess.js')) throw e;
    console.log('SKIP: chess.js is not installed (scripts/install-deps.sh --games installs it in tools/match)');
    process.exit(77);
  }
}
