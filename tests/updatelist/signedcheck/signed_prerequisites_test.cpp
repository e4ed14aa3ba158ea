// A book whose program carries a signing key offers the .NET Framework
// installer only when its configuration, which that key signs, gives the
// installer's sha256: a valid Authenticode signature alone would admit any
// program signed under any trusted root.
#include <gtest/gtest.h>

#include <string>

#include "app/prerequisites.h"
#include "common/files.h"
#include "config/settings.h"
#include "support/configuration_fixture.h"
#include "support/publisher_client.h"
#include "support/temp_folder.h"
#include "support/ui_automation.h"

namespace tarvolin {
namespace {

constexpr wchar_t kName[] = L"SignedDotNetBook";

TEST(SignedPrerequisitesTest, AnInstallerWithoutAConfiguredDigestIsNotOffered) {
  testing::ScopedConfigurationFolder config;
  ASSERT_TRUE(testing::ResetPublisher());
  ASSERT_TRUE(testing::PutPublishedFile("fx/dotnetfx20.exe", "an installer"));
  config.WriteIni(std::wstring(L"[Tarvolin]\r\nLog=inst.log\r\nTempAppPath=1\r\n[APPLICATION]\r\nName=") + kName +
                  L"\r\ndotnetfx20=" + testing::PublisherUrl() + L"/fx/dotnetfx20.exe\r\n");

  const ConfiguredDigest digest = DotNetInstallerDigest(L"20");
  EXPECT_TRUE(digest.required) << "this program carries a signing key";
  EXPECT_EQ(digest.setting, L"[APPLICATION] dotnetfx20sha256");
  EXPECT_EQ(digest.sha256, L"");

  {
    testing::DialogAnswerer answerer(kName, IDCANCEL);
    InstallDotNet(nullptr, L"2.0");
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, L"You must install .Net Framework 2.0 to run main application.");
  }
  const std::wstring log = testing::ReadTextFile(config / L"inst.log");
  EXPECT_NE(log.find(L"the .NET Framework 2.0 installer is not offered: this book carries a signing key, and "
                     L"[APPLICATION] dotnetfx20sha256 gives no sha256 for it"),
            std::wstring::npos)
      << log;
  EXPECT_TRUE(testing::PublisherLog().empty()) << "the installer was downloaded";

  const std::wstring configured(64, L'a');
  WriteSetting(sections::kApplication, L"dotnetfx20sha256", configured);
  EXPECT_EQ(DotNetInstallerDigest(L"20").sha256, configured);
}

}  // namespace
}  // namespace tarvolin
