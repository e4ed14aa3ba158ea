// A book that insists on signed lists acts only on bytes it read once and
// verified: the verified copies are rebuilt in memory and parsed from there,
// so a copy rewritten after the check decides nothing, and the administrator
// run takes a hand-over only when it is exactly the verified work, restoring
// nothing before that is settled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/elevation.h"
#include "check_fixture.h"
#include "common/files.h"
#include "download/short_requests.h"
#include "common/platform_crypto.h"
#include "install/install_fixture.h"
#include "pipeline/copy_stage.h"
#include "pipeline/download_list.h"
#include "support/publisher_client.h"
#include "updatelist/comparison.h"
#include "updatelist/list_cache_name.h"
#include "updatelist/list_retrieval.h"
#include "updatelist/list_serialisation.h"
#include "updatelist/list_signature.h"
#include "updatelist/trust_rules.h"
#include "updatelist/update_list.h"

namespace tarvolin {
namespace {

using testing::CheckTest;

constexpr char kList[] =
    R"(<update serial="1" expires="2999-12-31" book="77"><file path="a.dll" ver="2" sha256=")"
    R"(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"/>)"
    R"(<file path="b.dll" ver="3" sha256="bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"/></update>)";
constexpr char kTemplate[] = R"(<update serial="1" expires="2999-12-31" book="!Template"><file path="t.dll" ver="1"/></update>)";
constexpr char kForged[] = R"(<update serial="1" expires="2999-12-31" book="77"><file path="evil.exe" ver="9"/></update>)";

class ReadOnceTest : public CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    if (HasFatalFailure()) return;
    WriteConfiguration();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tarvolin\\ListSerials");
  }

  // The publisher's signature of `bytes` under `key_name`.
  std::string Signature(const std::string& name, const std::string& bytes, const std::string& key_name = "test") {
    Publish(name, bytes);
    EXPECT_TRUE(testing::SignPublishedList(PathOf(name), key_name)) << name;
    std::string signature;
    EXPECT_TRUE(FetchUrl(UrlOf(name + ".sig"), signature, body_caps::kSignature)) << name;
    return signature;
  }

  // `bytes` and `signature` kept as the verified copy beside `list_path`.
  static void KeepCopy(const std::wstring& list_path, const std::string& bytes, const std::string& signature) {
    ASSERT_TRUE(WriteWholeFile(SignedCopyPath(list_path), bytes));
    ASSERT_TRUE(WriteWholeFile(SignedCopySignaturePath(list_path), signature));
  }

  static std::vector<std::wstring> PathsIn(const std::string& list) {
    std::vector<updatefileinfo> records;
    EXPECT_TRUE(ParseUpdateList(list, L"held list", records, true));
    std::vector<std::wstring> paths;
    for (const updatefileinfo& record : records) paths.push_back(record.path);
    return paths;
  }
};

// Uninstall's list: rebuilt from the copies kept beside the installed list.
// What comes back is what was verified, whatever another program writes
// there once the check has passed.
TEST_F(ReadOnceTest, TheVerifiedListComesFromTheBytesThatVerified) {
  const std::wstring installed = config_ / L"tarvolin.xml";
  const std::wstring main = installed + L".main.xml";
  const std::string good = Signature("list.xml", kList);
  const std::string other = Signature("other.xml", kList, "other");
  const std::string template_signature = Signature("main.xml", kTemplate);
  struct Case {
    const char* what;
    std::string list, signature, template_list, template_signature;
    std::vector<std::wstring> paths;  // empty: refused
  } cases[] = {
      {"the list alone", kList, good, "", "", {L"a.dll", L"b.dll"}},
      {"the list and its template", kList, good, kTemplate, template_signature, {L"a.dll", L"b.dll", L"t.dll"}},
      {"another key's signature", kList, other, "", "", {}},
      {"the list changed after signing", kForged, good, "", "", {}},
      {"the template changed after signing", kList, good, kForged, template_signature, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetSignedCopies(installed);
    KeepCopy(installed, c.list, c.signature);
    if (!c.template_list.empty()) KeepCopy(main, c.template_list, c.template_signature);
    // Another program swaps the copies right after they were verified.
    SetAfterCopiesVerifiedForTests([&](const std::wstring&) {
      KeepCopy(installed, kForged, c.signature);
      KeepCopy(main, kForged, c.template_signature);
      ASSERT_TRUE(WriteWholeFile(installed, kForged));
    });
    const std::optional<std::string> verified = RestoreVerifiedList(installed);
    SetAfterCopiesVerifiedForTests({});
    if (c.paths.empty()) {
      EXPECT_FALSE(verified.has_value());
    } else {
      ASSERT_TRUE(verified.has_value());
      EXPECT_EQ(PathsIn(*verified), c.paths);
    }
  }
  ForgetSignedCopies(installed);
}

// The administrator run's start, with the list of this update's verified
// copies where the check keeps them for the next quick check.
TEST_F(ReadOnceTest, AHandOverIsTakenOnlyAsExactlyTheVerifiedWork) {
  const std::wstring signature_file = config_ / L"list.sig";
  const std::wstring list_file = config_ / L"list.xml";
  ASSERT_TRUE(WriteWholeFile(signature_file, Signature("list.xml", kList)));
  ASSERT_TRUE(WriteWholeFile(list_file, kList));
  std::vector<updatefileinfo> remote;
  ASSERT_TRUE(ParseUpdateList(kList, L"list", remote, true));
  DownloadListValues verified;
  FillDownloadList(remote, {}, verified);
  ASSERT_EQ(verified.records.size(), 2u);
  const updatefileinfo sentinel{.path = L"left.as.it.was", .version = L"1"};

  struct Case {
    const char* what;
    std::vector<updatefileinfo> handed;
    HandOverResume expected;
  } cases[] = {
      {"exactly the verified work", verified.records, HandOverResume::kResumed},
      {"in another order", {verified.records[1], verified.records[0]}, HandOverResume::kResumed},
      {"a record left out", {verified.records[0]}, HandOverResume::kRefused},
      {"a record twice", {verified.records[0], verified.records[1], verified.records[1]}, HandOverResume::kRefused},
      {"a record added", {verified.records[0], verified.records[1], {.path = L"evil.exe", .version = L"9"}},
       HandOverResume::kRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeepSignedListForQuickCheck(list_file, signature_file);
    ASSERT_TRUE(WriteWholeFile(HandOverFilePath(), SerializeDownloadList({.records = c.handed})));
    CurrentDownLoadList().Restore({.records = {sentinel}});
    SetVerifiedListOfThisUpdate({});

    // Another program swaps the verified copy and the hand-over right after the check.
    SetAfterCopiesVerifiedForTests([](const std::wstring& copies_of) {
      ASSERT_TRUE(WriteWholeFile(SignedCopyPath(copies_of), kForged));
      ASSERT_TRUE(WriteWholeFile(copies_of, kForged));
      ASSERT_TRUE(WriteWholeFile(HandOverFilePath(), SerializeDownloadList({.records = {{.path = L"evil.exe"}}})));
    });
    EXPECT_EQ(ResumeHandOver(), c.expected);
    SetAfterCopiesVerifiedForTests({});
    ::DeleteFileW(HandOverFilePath().c_str());
    if (c.expected == HandOverResume::kResumed) {
      // The verified work in the verified order, and the verified bytes for the installed list.
      EXPECT_EQ(CurrentDownLoadList().Records(), verified.records);
      EXPECT_EQ(VerifiedListOfThisUpdate().value_or(""), kList);
    } else {
      EXPECT_EQ(CurrentDownLoadList().Records(), std::vector<updatefileinfo>{sentinel}) << "restored before verified";
      EXPECT_FALSE(VerifiedListOfThisUpdate().has_value());
    }
  }

  // Verified copies that no longer verify refuse even the right hand-over.
  KeepSignedListForQuickCheck(list_file, signature_file);
  ASSERT_TRUE(WriteWholeFile(SignedCopyPath(CachedListStem() + L".xml.xml"), kForged));
  ASSERT_TRUE(WriteWholeFile(HandOverFilePath(), SerializeDownloadList({.records = verified.records})));
  CurrentDownLoadList().Restore({.records = {sentinel}});
  EXPECT_EQ(ResumeHandOver(), HandOverResume::kRefused);
  EXPECT_EQ(CurrentDownLoadList().Records(), std::vector<updatefileinfo>{sentinel});
  CurrentDownLoadList().Restore({});
  SetVerifiedListOfThisUpdate({});
}

// A task script of an update is obeyed only as its record promises it, on
// the bytes read once; with a key, a script no record installs is not.
TEST_F(ReadOnceTest, ATaskScriptIsObeyedOnlyAsItsRecordPromises) {
  const std::string script = "<tasks><path name=\"made\"/></tasks>";
  const std::wstring digest = HexText(*DigestOfBytes(DigestKind::kSha256, script));
  const std::wstring installed = config_ / L"setup.xml";
  const std::wstring size = std::to_wstring(script.size());
  const updatefileinfo promised{.path = L"setup.xml", .version = L"1", .sha256 = digest, .size = size};
  const updatefileinfo no_digest{.path = L"setup.xml", .version = L"1", .size = size};
  updatefileinfo deleted = promised;
  deleted.action = ActionDelete;
  struct Case {
    const char* what;
    std::vector<updatefileinfo> records;
    std::string bytes;
    bool obeyed;
  } cases[] = {
      {"the promised bytes", {promised}, script, true},
      {"other bytes", {promised}, script + " ", false},
      {"a record without a digest", {no_digest}, script, false},
      {"no record installs it", {{.path = L"other.xml", .version = L"1", .sha256 = digest, .size = size}}, script,
       false},
      {"its record removes it", {deleted}, script, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TaskScriptIsPromised(c.records, installed, c.bytes), c.obeyed) << c.what;
}

// The copy stage runs a record's task script through that check: a script it
// names that no record installs (planted in the book folder) is not obeyed.
TEST(ReadOnceCopy, AnUpdatesTaskScriptRunsOnlyScriptsItsRecordsPromise) {
  testing::InstallFolders folders;
  SetVerifiedListOfThisUpdate({});
  const std::wstring parked =
      folders.Park(L"setup.xml", L"<tasks><path name=\"promised\"/><run file=\"planted.xml\"/></tasks>") + L"_";
  folders.WriteApp(L"planted.xml", L"<path name=\"planted\"/>");
  const std::wstring digest = HexText(*DigestOfFile(DigestKind::kSha256, parked));
  const std::wstring size = std::to_wstring(*FileLength(parked));
  CurrentDownLoadList().Restore(
      {.records = {{.path = L"setup.xml", .version = L"2", .action = ActionRun, .sha256 = digest, .size = size}}});
  CreateDirectoryTree(FolderOf(CachedListPath()));
  ASSERT_TRUE(WriteWholeFile(CachedListPath(), "<update><file path=\"setup.xml\" ver=\"2\"/></update>"));

  EXPECT_TRUE(CopyAndFinish(nullptr)) << folders.Log();
  EXPECT_TRUE(DirectoryExists(folders.App(L"promised"))) << folders.Log();
  EXPECT_FALSE(DirectoryExists(folders.App(L"planted"))) << folders.Log();
  EXPECT_NE(folders.Log().find(L"no record of this update installs the task script"), std::wstring::npos)
      << folders.Log();
  CurrentDownLoadList().Restore({});
}

}  // namespace
}  // namespace tarvolin
