/*
 * Tests the update-list loader, which turns an XML list into updatefileinfo records.
 * LoadUpdateList reads a list file and appends its records to the caller's vector, and
 * ParseUpdateList does the same from bytes already in memory. The fixture starts COM for each test
 * and stores the ListURL setting, which the format-error box names for fetched lists.
 * DialogAnswerer catches boxes with the format-error caption so a test can check that each failure
 * is quiet or shown once. The tests also cover the shared file-URL template, guid removal with the
 * list saved back, and refusing fetched lists whose file paths escape the folder.
 */
#include "updatelist/update_list.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "common/files.h"
#include "common/text_encoding.h"
#include "common/unique_handle.h"
#include "config/settings.h"
#include "support/temp_folder.h"
#include "support/ui_automation.h"

namespace tarvolin {
namespace {

using testing::DialogAnswerer;
using testing::TempFolder;

// Written as ListURL in SetUp; the last test expects the error box for a fetched list to begin
// with this text instead of the local path.
constexpr wchar_t kListUrl[] = L"http://lists.example/book/list.xml";

class UpdateListTest : public ::testing::Test {
 protected:
  // COM stays initialized from here until TearDown, so every loader call in a test runs on an
  // initialized thread; the setting is rewritten each time so no earlier test can change it.
  void SetUp() override {
    ::CoInitialize(nullptr);
    WriteSetting(sections::kUpdateInfo, L"ListURL", kListUrl);
  }
  void TearDown() override { ::CoUninitialize(); }

  // Writes raw bytes without re-encoding and returns the full path. The default name makes
  // repeated calls in a loop overwrite one file. EXPECT is used instead of ASSERT because gtest's
  // fatal assertions need a void function.
  std::wstring WriteList(const std::string& bytes, const std::wstring& name = L"tarvolin.xml") {
    std::wstring path = folder_ / name;
    EXPECT_TRUE(WriteWholeFile(path, bytes));
    return path;
  }

  // Every list a test writes goes here; path() returns the folder itself, which one case passes in
  // as if it were a list.
  TempFolder folder_;
};

// Puts a UTF-8 declaration and CRLF before the markup, so case tables only need to spell out the
// body.
std::string Xml(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + body; }

// Each document is parsed as a fetched list and compared whole against the expected vector, which
// checks order, count and every field, defaults included.
TEST_F(UpdateListTest, DocumentsBecomeRecordsInDocumentOrder) {
  // Several cases spell these same two records differently: a '|' separator, the words "exe" or
  // do="run" for the action, or other attribute names.
  const std::vector<updatefileinfo> flat = {
      {.path = L"a.dll", .version = L"1.0"},
      {.path = L"bin\\b.exe", .version = L"2.0", .action = ActionRun},
  };
  // The table shows how records are derived. For duplicates, a second path that differs only in
  // letter case is dropped, and so is a second empty path. With Path and path both set, the later
  // path wins, and an empty path falls back to Name. A url gives its last segment as the path, or
  // the folder name "e" when it ends in a slash.
  struct Case {
    // Streamed after each failed expectation so the failing case can be identified.
    const char* what;
    // In "root named tarvolin", the MD5 attribute fills both version and md5. In the clean-up
    // case, spaces are trimmed, the version is lowercased and '|' becomes a backslash in path but
    // not in DstName.
    std::string xml;
    // Descriptions and run tasks become records. The expected task path joins the run element's
    // path, param, wait and key values, and the duplicate task is kept, unlike duplicate files.
    std::vector<updatefileinfo> expected;
  } cases[] = {
      {"flat list",
       Xml("<update><file path=\"a.dll\" ver=\"1.0\"/><file path=\"bin\\b.exe\" ver=\"2.0\" oper=\"run\"/></update>"),
       flat},
      {"grouped under updates",
       Xml("<updates><group name=\"g\"><x><file path=\"a.dll\" ver=\"1.0\"/></x></group>"
           "<!-- c --><file path=\"bin|b.exe\" ver=\"2.0\" do=\"run\"/></updates>"),
       flat},
      {"root named tarvolin",
       Xml("<tarvolin><file Name=\"a.dll\" MD5=\"1.0\"/><file file=\"bin\\b.exe\" Ver=\"2.0\" Action=\"exe\"/>"
           "</tarvolin>"),
       {{.path = L"a.dll", .version = L"1.0", .md5 = L"1.0"}, flat[1]}},
      {"digests travel with their records",
       Xml("<update><file path=\"a.dll\" ver=\"1.0\" sha256=\"AB01\"/></update>"),
       {{.path = L"a.dll", .version = L"1.0", .sha256 = L"AB01"}}},
      {"attribute variants and address paths",
       Xml("<update>"
           "<file Path=\"a.dll\" path=\"b.dll\"/>"
           "<file path=\"\" Name=\"c.dll\"/>"
           "<file url=\"http://h/d/x.exe\"/>"
           "<file url=\"http://h/e/\"/>"
           "<file path=\"HTTPS://H/F/Big.Zip\"/>"
           "</update>"),
       {{.path = L"b.dll"},
        {.path = L"c.dll"},
        {.url = L"http://h/d/x.exe", .path = L"x.exe"},
        {.url = L"http://h/e/", .path = L"e"},
        {.url = L"HTTPS://H/F/Big.Zip", .path = L"Big.Zip"}}},
      {"duplicates differing in case: the first wins",
       Xml("<update><file path=\"Data\\A.bin\" ver=\"1\"/><file path=\"data\\a.BIN\" ver=\"2\"/>"
           "<file ver=\"3\"/><file ver=\"4\"/></update>"),
       {{.path = L"Data\\A.bin", .version = L"1"}, {.path = L"", .version = L"3"}}},
      {"action words",
       Xml("<update><file path=\"1\" oper=\"Reg,Boot\"/><file path=\"2\" OPER=\"unreg\"/>"
           "<file path=\"3\" DO=\"5\"/><file path=\"4\"/><file path=\"5\" ACTIVITY=\"32 del\"/></update>"),
       {{.path = L"1", .action = 0xC}, {.path = L"2", .action = 0x4}, {.path = L"3", .action = 0x5},
        {.path = L"4"}, {.path = L"5", .action = 0x22}}},
      {"version and path clean-up",
       Xml("<update><file path=\" lib|core.dll \" ver=\"  1.0.BETA \" DstName=\"Core|New.dll\"/></update>"),
       {{.path = L"lib\\core.dll", .dstName = L"Core|New.dll", .version = L"1.0.beta"}}},
      {"tasks, descriptions and nested files keep document order",
       Xml("<update><description>What is new:\nmore pages</description>"
           "<file path=\"outer.dat\"><file path=\"inner.dat\"/></file>"
           "<run path=\"setup.exe\" param=\"/s\" wait=\"yes\" key=\"k\"/>"
           "<run path=\"setup.exe\" param=\"/s\" wait=\"yes\" key=\"k\"/></update>"),
       {{.path = L"What is new:\r\nmore pages", .dstName = L"What is new:\r\nmore pages", .version = L"999",
         .action = DescriptionRecord},
        {.path = L"outer.dat"},
        {.path = L"inner.dat"},
        {.path = L"setup.exe9/s9yes9k", .dstName = L"setup.exe9/s9yes9k", .version = L"999", .action = TaskRecord},
        {.path = L"setup.exe9/s9yes9k", .dstName = L"setup.exe9/s9yes9k", .version = L"999",
         .action = TaskRecord}}},
      {"text outside ASCII",
       Xml("<update><file path=\"\xE4\xB9\xA6\\\xE7\xAB\xA0.txt\" ver=\"1\"/></update>"),
       {{.path = L"\x4E66\\\x7AE0.txt", .version = L"1"}}},
      {"document type named like the root",
       Xml("<!DOCTYPE update [<!ENTITY v \"2.0\">]><update><file path=\"a.dll\" ver=\"&v;\"/></update>"),
       {{.path = L"a.dll", .version = L"2.0"}}},
      {"root without records", Xml("<update><fileurl>http://x/{filename}</fileurl></update>"), {}},
  };
  // No valid list should raise a box; OK is clicked on any that appears, and the check at the end
  // of the test requires none.
  DialogAnswerer unexpected_boxes(kListFormatErrorCaption, IDOK);
  for (const auto& c : cases) {
    std::vector<updatefileinfo> records;
    EXPECT_TRUE(LoadUpdateList(WriteList(c.xml), records, true)) << c.what;
    // A vector comparison, so one extra, missing or reordered record fails the case.
    EXPECT_EQ(records, c.expected) << c.what;
  }
  EXPECT_TRUE(unexpected_boxes.Seen().empty());
}

// Patch offers come only from patch elements that are direct children of a file with a sha256. The
// one inside group, the one at the root and the one with the short "bad" hash are all left out.
TEST_F(UpdateListTest, PatchChildrenOfAFileBecomeItsOffers) {
  // 64 characters, the length the expected offers use; "bad" is shorter and is dropped.
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c'), file_sha(64, 'f');
  std::vector<updatefileinfo> records;
  ASSERT_TRUE(LoadUpdateList(
      WriteList(Xml("<update><file path=\"app.exe\" ver=\"2\" sha256=\"" + file_sha + "\">"
                    "<patch from=\"" + a + "\" url=\"app.exe.from-a.zst\" size=\"100\"/>"
                    "<group><patch from=\"" + b + "\" url=\"deeper.zst\" size=\"1\"/></group>"
                    "<patch from=\"" + c + "\" url=\"http://cdn.example/c.zst\" size=\"300\"></patch>"
                    "<patch from=\"bad\" url=\"x\" size=\"1\"/>"
                    "</file>"
                    "<file path=\"unverified.dll\" ver=\"2\"><patch from=\"" + a + "\" url=\"u.zst\" size=\"5\"/></file>"
                    "<patch from=\"" + a + "\" url=\"stray.zst\" size=\"5\"/>"
                    "</update>")),
      records, true));
  // Patch elements add no records of their own, so two files give exactly two records.
  ASSERT_EQ(records.size(), 2u);
  // Only direct children count; malformed ones are left out.
  EXPECT_EQ(records[0].patches, (std::vector<PatchOffer>{{std::wstring(a.begin(), a.end()), L"app.exe.from-a.zst", 100},
                                                         {std::wstring(c.begin(), c.end()), L"http://cdn.example/c.zst", 300}}));
  // A file without a sha256 cannot have its patched result checked.
  EXPECT_TRUE(records[1].patches.empty());
}

// Loads an installed list (remote false) into a vector that already holds a record with the same
// path.
TEST_F(UpdateListTest, RecordsAreAppendedAfterExistingOnes) {
  std::vector<updatefileinfo> records = {{.path = L"already.there"}};
  ASSERT_TRUE(LoadUpdateList(WriteList(Xml("<update><file path=\"already.there\"/></update>")), records, false));
  // The duplicate check covers one list, not the array it appends to.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].path, L"already.there");
  EXPECT_EQ(records[1].path, L"already.there");
}

// Each bad input is tried as both a fetched and an installed list. Every call must return false,
// show no box and leave the prefilled vector as it was. "wrong root" and "root in other letter
// case" show that the root name must match exactly.
TEST_F(UpdateListTest, BadFilesFailQuietlyAndAddNothing) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"truncated", Xml("<update><file path=\"a.dll\" ver=\"1\"/><file pa")},
      {"unclosed root", Xml("<update><file path=\"a.dll\"/>")},
      {"not XML", "PK\x03\x04\x14\0\0\0garbage\xFF\xFE"},
      {"plain text", "path=a.dll ver=1"},
      {"wrong root", Xml("<list><file path=\"a.dll\"/></list>")},
      {"root in other letter case", Xml("<Update><file path=\"a.dll\"/></Update>")},
      {"external entity", Xml("<!DOCTYPE update [<!ENTITY e SYSTEM \"file:///C:/windows/win.ini\">]>"
                              "<list>&e;</list>")},
  };
  DialogAnswerer unexpected_boxes(kListFormatErrorCaption, IDOK);
  for (const auto& c : cases) {
    for (bool remote : {true, false}) {
      // Prefilled, so the test shows that a failure neither clears the vector nor leaves partial
      // records behind.
      std::vector<updatefileinfo> records = {{.path = L"kept"}};
      // Counted per call so a box is attributed to the case and mode that caused it.
      const std::size_t boxes_before = unexpected_boxes.Seen().size();
      EXPECT_FALSE(LoadUpdateList(WriteList(c.bytes), records, remote)) << c.what;
      EXPECT_EQ(unexpected_boxes.Seen().size(), boxes_before) << "box for " << c.what;
      ASSERT_EQ(records.size(), 1u) << c.what;
      EXPECT_EQ(records[0].path, L"kept");
    }
  }
  std::vector<updatefileinfo> records;
  EXPECT_FALSE(LoadUpdateList(folder_ / L"missing.xml", records, false));
  EXPECT_FALSE(LoadUpdateList(folder_.path(), records, true));  // a folder, not a file
  EXPECT_TRUE(records.empty());
  // Reports each unexpected box in UTF-8, since the gtest output stream takes narrow text.
  for (const auto& box : unexpected_boxes.Seen()) ADD_FAILURE() << "unexpected box: " << WideToUtf8(box.text);
}

// A fetched list with one file path that leaves the download folder is
// refused whole, from the file and from memory alike: nothing of it is
// appended, what the array held stays, and the caller learns which path it
// was. The installed list is read as it is (uninstall holds its own rules).
TEST_F(UpdateListTest, AFetchedListWithAnEscapingPathIsRefusedWholeAndNamesIt) {
  // The named text is expected exactly as written in the list, with forward slashes kept.
  struct Case {
    const char* what;
    std::string escaping;  // the path of the second of three file records
    std::wstring named;
  } cases[] = {
      {"climbs out", "..\\outside.dll", L"..\\outside.dll"},
      {"climbs out with slashes", "sub/../../outside.dll", L"sub/../../outside.dll"},
      {"leading separator", "\\Windows\\outside.dll", L"\\Windows\\outside.dll"},
      {"drive", "C:\\outside.dll", L"C:\\outside.dll"},
      {"data stream", "book.dat:hidden", L"book.dat:hidden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The escaping record comes after a file and a description, so refusal has to undo records
    // already parsed in that pass.
    const std::string xml = Xml("<update><file path=\"a.dll\" ver=\"1\"/><description>d</description>"
                                "<file path=\"" + c.escaping + "\" ver=\"1\"/><file path=\"z.dll\"/></update>");
    std::vector<updatefileinfo> from_file = {{.path = L"kept"}};
    // Pre-filled so the test proves the loader overwrites the out value instead of leaving it.
    std::optional<std::wstring> refused = L"left over";
    EXPECT_FALSE(LoadUpdateList(WriteList(xml), from_file, true, &refused));
    ASSERT_EQ(from_file.size(), 1u);
    EXPECT_EQ(from_file[0].path, L"kept");
    EXPECT_EQ(refused, c.named);

    std::vector<updatefileinfo> held;
    std::optional<std::wstring> refused_held;
    // Arguments are the bytes, a display name, the records, remote, no saved-bytes output and the
    // refused path.
    EXPECT_FALSE(ParseUpdateList(xml, L"held", held, true, nullptr, &refused_held));
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(refused_held, c.named);

    std::vector<updatefileinfo> installed;
    std::optional<std::wstring> not_refused = L"left over";
    // As an installed list, all four records (three files and the description) are appended and
    // refused is reset to empty.
    EXPECT_TRUE(LoadUpdateList(WriteList(xml), installed, false, &not_refused));
    EXPECT_EQ(installed.size(), 4u);
    EXPECT_FALSE(not_refused.has_value());
  }
  // A list that keeps inside the folder, and one that does not load, refuse nothing.
  for (const std::string& xml : {Xml("<update><file path=\"sub\\..x\\a.dll\"/></update>"), std::string("<upd")}) {
    std::vector<updatefileinfo> records;
    std::optional<std::wstring> refused = L"left over";
    // The return value is ignored; only the out value matters here.
    LoadUpdateList(WriteList(xml), records, true, &refused);
    EXPECT_FALSE(refused.has_value()) << xml;
  }
}

TEST_F(UpdateListTest, DeeplyNestedListDoesNotExhaustTheStack) {
  std::string open, close;
  // 20000 levels of nesting around one file record.
  for (int i = 0; i < 20000; ++i) {
    open += "<g>";
    close += "</g>";
  }
  std::vector<updatefileinfo> records;
  // The parser may refuse such a document; either way the call comes back.
  if (LoadUpdateList(WriteList(Xml("<update>" + open + "<file path=\"deep.dat\"/>" + close + "</update>")), records,
                     true)) {
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, L"deep.dat");
  } else {
    EXPECT_TRUE(records.empty());
  }
}

// Only a fetched list sets the template: to its fileurl text, or to kDefaultFileUrlTemplate when
// it has none. An installed list never changes it.
TEST_F(UpdateListTest, FileUrlTemplateComesFromRemoteListsOnly) {
  const std::string with_template =
      Xml("<update><fileurl>http://cdn.example/{filename}</fileurl><file path=\"a\"/></update>");
  const std::string without_template = Xml("<update><file path=\"a\"/></update>");
  struct Case {
    const char* what;
    std::string xml;
    bool remote;
    std::wstring expected;
  } cases[] = {
      {"remote with template", with_template, true, L"http://cdn.example/{filename}"},
      // The installed list is read after the fetched one and leaves its template in place.
      {"installed with template", with_template, false, L"left over from an earlier list"},
      {"installed without template", without_template, false, L"left over from an earlier list"},
      {"remote without template", without_template, true, kDefaultFileUrlTemplate},
  };
  for (const auto& c : cases) {
    // Reset before each case so the result shows whether that load replaced the template.
    SetFileUrlTemplate(L"left over from an earlier list");
    std::vector<updatefileinfo> records;
    ASSERT_TRUE(LoadUpdateList(WriteList(c.xml), records, c.remote)) << c.what;
    EXPECT_EQ(FileUrlTemplate(), c.expected) << c.what;
  }
  // A file that never loads leaves the template alone.
  SetFileUrlTemplate(L"unchanged");
  std::vector<updatefileinfo> records;
  // A wrong root makes the load fail before the template is touched.
  EXPECT_FALSE(LoadUpdateList(WriteList(Xml("<list/>")), records, true));
  EXPECT_EQ(FileUrlTemplate(), L"unchanged");
}

// Only the root's own guid element is removed, and the file is rewritten. A list without a guid
// keeps its exact bytes.
TEST_F(UpdateListTest, GuidIsRemovedAndTheListSavedBack) {
  const std::string with_guid =
      Xml("<update><guid>7c1d</guid><file path=\"a.dll\" ver=\"1\"/><g><guid>nested</guid></g></update>");
  for (bool remote : {true, false}) {
    std::wstring path = WriteList(with_guid);
    std::vector<updatefileinfo> first;
    ASSERT_TRUE(LoadUpdateList(path, first, remote));
    // value_or("") turns a failed read into empty text, which the "nested" check below then
    // catches.
    std::string saved = ReadWholeFile(path).value_or("");
    EXPECT_EQ(saved.find("7c1d"), std::string::npos) << saved;
    EXPECT_NE(saved.find("nested"), std::string::npos) << "only the root's own guid goes";
    std::vector<updatefileinfo> second;
    // Reloading the saved file must give the same records, so saving removed nothing but the guid.
    ASSERT_TRUE(LoadUpdateList(path, second, remote));
    EXPECT_EQ(second, first);
  }
  // Without a guid the file is not rewritten.
  const std::string plain = Xml("<update>\r\n  <file path='a.dll'   ver='1'/>\r\n</update>\r\n");
  std::wstring path = WriteList(plain);
  std::vector<updatefileinfo> records;
  ASSERT_TRUE(LoadUpdateList(path, records, true));
  EXPECT_EQ(ReadWholeFile(path).value_or(""), plain);
}

// A list held in memory (read once, verified) is parsed from those bytes
// alone: as the file loader reads the same bytes, whatever their encoding,
// while the file of that name, which another program may have rewritten since,
// is neither read nor written. Its saved form is the list without the guid,
// or its exact bytes when it had none. (Wine writes a document out as UTF-8
// whatever its declaration says, so only a UTF-8 list loses a guid here.)
TEST_F(UpdateListTest, AListInMemoryIsParsedFromItsBytesAlone) {
  // Only this UTF-8 list carries a guid; for the other two encodings the guid check holds
  // trivially.
  const std::string utf8 = Xml("<update><guid>7c1d</guid><file path=\"\xE4\xB9\xA6.dll\" ver=\"1\"/>"
                               "<file path=\"b.dll\" ver=\"2\" sha256=\"ab\"/></update>");
  // Builds UTF-16LE with a byte-order mark by writing each wchar_t low byte first, then high byte;
  // every character here fits in 16 bits.
  std::string utf16 = "\xFF\xFE";
  for (wchar_t c : std::wstring(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><update><file path=\"\x4E66.dll\" ver=\"3\"/></update>")) {
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><update><file path=\"caf\xE9.dll\" ver=\"4\"/></update>";
  // Written under the name passed to ParseUpdateList; parsing it would yield "evil.exe" and fail
  // the comparison.
  const std::string swapped = Xml("<update><file path=\"evil.exe\" ver=\"9\"/></update>");
  for (const std::string& bytes : {utf8, utf16, latin1}) {
    SCOPED_TRACE(bytes.substr(0, 60));
    for (bool remote : {true, false}) {
      std::vector<updatefileinfo> from_file;
      // The file loader's result is the reference that the in-memory parse must match.
      ASSERT_TRUE(LoadUpdateList(WriteList(bytes, L"reference.xml"), from_file, remote));
      ASSERT_FALSE(from_file.empty());
      const std::wstring named = WriteList(swapped);
      std::vector<updatefileinfo> held;
      std::string saved;
      // saved receives the form of the list to store: without the guid, or the same bytes when
      // there was none.
      ASSERT_TRUE(ParseUpdateList(bytes, named, held, remote, &saved));
      EXPECT_EQ(held, from_file);
      EXPECT_EQ(ReadWholeFile(named).value_or(""), swapped) << "the named file was touched";
      EXPECT_EQ(saved.find("7c1d"), std::string::npos) << saved;
      std::vector<updatefileinfo> reparsed;
      // Parsing the saved bytes again must give the same records.
      ASSERT_TRUE(ParseUpdateList(saved, named, reparsed, remote));
      EXPECT_EQ(reparsed, from_file);
    }
  }
  std::vector<updatefileinfo> none;
  // Truncated bytes fail and append nothing.
  EXPECT_FALSE(ParseUpdateList("<update><file", L"broken", none, true));
  EXPECT_TRUE(none.empty());
}

// A list whose walk succeeds but whose saving back fails: another process holds
// the file open for reading only, so the DOM's write is refused.
TEST_F(UpdateListTest, FailureAfterLoadingShowsTheFormatError) {
  // A fetched list's box names the list URL; an installed list's box names its path, filled in
  // below.
  struct Case {
    bool remote;
    std::wstring named;
  } cases[] = {{true, kListUrl}, {false, L""}};
  for (auto& c : cases) {
    std::wstring path = WriteList(Xml("<update><guid>g</guid><file path=\"a.dll\"/></update>"));
    if (c.named.empty()) c.named = path;
    // Sharing only reading makes a later open for writing fail, and the guid forces a save back,
    // so loading succeeds but saving does not.
    unique_hfile reader(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader);

    DialogAnswerer boxes(kListFormatErrorCaption, IDOK);
    std::vector<updatefileinfo> records;
    EXPECT_FALSE(LoadUpdateList(path, records, c.remote));
    ASSERT_EQ(boxes.Seen().size(), 1u);
    // The box text is the name, a CRLF and the fixed format-error text.
    EXPECT_EQ(boxes.Seen()[0].text, c.named + L"\r\n" + kListFormatErrorText);
    // What was read before the failure stays.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, L"a.dll");
  }
}

}  // namespace
}  // namespace tarvolin
