// Loads modules of this folder, or ends the program with status 77 (a
// skipped test) when the rules library they need is not installed.

export async function importOrSkip(...files) {
  try {
    return await Promise.all(files.map((f) => import(new URL(f, import.meta.url))));
  } catch (e) {
    if (e.code !== 'ERR_MODULE_NOT_FOUND' || !String(e.message).includes('chess.js')) throw e;
    console.log('SKIP: chess.js is not installed (run npm install in tests/e2e/games)');
    process.exit(77);
  }
}
