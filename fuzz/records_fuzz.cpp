// Fuzz target: bytes through the worksheet record readers (words, numbers, quoted, expression and
// packed fields, style records, style tables and Release-3 fonts) over the worksheet's storage;
// a table that was read is resolved throughout, written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "worksheet/app/error_frames.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/files/style_table.h"

namespace {

// Drives the worksheet readers with one input held in a ZInStream, after setting up storage once.
// The low two bits of the first byte choose the version and platform settings, and a '{' as the
// second byte sends the whole input through the style table readers first. The main loop then
// reads a word at a time and lets that word pick the next reader. Each read runs in an error frame
// of its own, so a failing one ends only its own step, and one table and its maps are shared by
// all steps.
void start_storage() {
  static bool started = false;
  if (started) return;
  ws_kernel_init();
  ws_dag_arena_init();
  started = true;
}

void exercise(ZStyleTable& table) {
  for (int n = 0; n < table.ParaStyleCount(); ++n) table.ResolveParaStyle(n);
  for (int n = 0; n < table.CharStyleCount(); ++n) {
    table.ResolveCharStyle(n, 0, NO_STYLE);
    table.ResolveCharStyle(n, n % 21, 4);
    table.MarkCharStyleUsed(n);
  }
  ZOutStream out;
  out.OpenBuffer(nullptr, 0);
  // A table that cannot be written stops here, before there is a buffer to free.
  if (!runInErrorFrame([&] { table.Write(out, false, true); })) return;
  char* data = nullptr;
  std::size_t length = 0;
  out.GetContents(&data, &length);
  ZInStream again;
  again.OpenBuffer(data, length);
  ZStyleTable copy;
  ZStyleMaps maps;
  runInErrorFrame([&] { copy.Read(again, maps); });
  // GetContents leaves the buffer to its caller; it is freed whether or not the read back
  // succeeded.
  delete[] data;
}

void read_one(ZInStream& in, std::FILE* sink, ZStyleTable& table, ZStyleMaps& maps) {
  ZString word, text;
  in.ReadWord(word);
  if (word.Length() == 0) return;
  int i = 0;
  long l = 0;
  double d = 0;
  char buffer[16];
  Dag expression = DAG_NULLREF;
  if (word.Equals("{CSTYLE")) {
    delete ZCharStyle::ReadNew(in);
  } else if (word.Equals("{PSTYLE")) {
    ZParaStyle style;
    style.Read(in);
  } else if (word.Equals("{FONT")) {
    table.ReadRelease3Font(in, maps);
  } else {
    // The cast keeps the remainder from going negative for bytes above 127 where char is signed.
    // For example 'a' is 97, and 97 % 12 = 1 reads a long; 'k' is 107, and 107 % 12 = 11 takes the
    // default.
    switch (static_cast<unsigned char>(word.Chars()[0]) % 12) {
      case 0:
        in.ReadInt(i);
        break;
      case 1:
        in.ReadLong(l);
        break;
      case 2:
        in.ReadDouble(d);
        break;
      case 3:
        in.ReadQuoted(text, word.Length() % 2 == 0);
        break;
      case 4:
        in.ReadQuotedBuf(buffer, sizeof buffer, false);
        break;
      case 5:
        in.ReadExpr(expression, EXPR_QUOTED);
        break;
      case 6:
        in.ReadExpr(expression, EXPR_MFORMAT);
        break;
      case 7:
        // The sink is shared by all inputs, so each packed field overwrites it from the start and
        // the file does not grow with every field.
        std::rewind(sink);
        in.ReadPacked(sink);
        break;
      case 8:
        in.SkipRecord();
        break;
      case 9:
        in.AtRecordEnd();
        break;
      case 10:
        in.SkipToRecord();
        break;
      default:
        in.ReadWordBuf(buffer, sizeof buffer);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  start_storage();
  static std::FILE* sink = std::tmpfile();
  ZInStream in;
  in.OpenBuffer(reinterpret_cast<const char*>(data), size);
  if (size > 0 && (data[0] & 1) != 0) in.SetVersion(2, 2);
  if (size > 0 && (data[0] & 2) != 0) in.SetPlatform("IBM INTEL LINUX");
  ZStyleTable table;
  ZStyleMaps maps;
  // A stream that begins with a style table is read as one, then as a style set.
  if (size > 1 && data[1] == '{') {
    runInErrorFrame([&] { table.Read(in, maps); });
    // The outcome of the read is ignored on purpose of coverage: a table left half filled by an
    // error is exercised too.
    exercise(table);
    in.OpenBuffer(reinterpret_cast<const char*>(data), size);
    runInErrorFrame([&] { table.ReadStyleSet(in); });
    exercise(table);
    in.OpenBuffer(reinterpret_cast<const char*>(data), size);
  }
  // The step limit ends the loop even when steps fail or return without moving the stream forward.
  for (int steps = 0; steps < 4096 && !in.AtEnd(); ++steps)
    runInErrorFrame([&] { read_one(in, sink, table, maps); });
  exercise(table);
  return 0;
}
