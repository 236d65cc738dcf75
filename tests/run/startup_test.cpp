/*
 * Checks the warning for settings the HTTP transport cannot take, first against made-up
 * capabilities, so that both kinds of transport are tried on every platform, then against what
 * this build reports about itself.
 */
#include "run/startup.hpp"

#include <gtest/gtest.h>

TEST(StartupTransport, WarnsOnceOfTheSettingsTheTransportLeavesUnused) {
  const TransportCapabilities takes_all{"libcurl", true, true};
  const TransportCapabilities system_own{"WinHTTP", false, false};
  const std::string proxies =
      "https_proxy, http_proxy, all_proxy and no_proxy are not used: "
      "WinHTTP follows the system's proxy settings, as browsers do";
  const std::string certificates =
      "CURL_CA_BUNDLE, SSL_CERT_FILE and SSL_CERT_DIR are not used: "
      "WinHTTP trusts the system's certificate store";
  struct Case {
    TransportSettings transport;
    TransportCapabilities capabilities;
    std::optional<std::string> warning;
  };
  // The rows go from nothing set, through settings the transport takes, to each group alone and
  // then both. One proxy variable is enough to draw the sentence that names all four, and with
  // both groups set the proxy sentence comes first, joined to the other by "; ".
  const Case cases[] = {
      {{}, system_own, std::nullopt},
      {{.ca_certificates = "PEM", .https_proxy = "http://p:1"}, takes_all, std::nullopt},
      {{.no_proxy = "*"}, system_own, proxies},
      {{.all_proxy = "socks5://p:1"}, system_own, proxies},
      {{.ca_certificates = "PEM"}, system_own, certificates},
      {{.ca_certificates = "PEM", .http_proxy = "p"}, system_own, proxies + "; " + certificates},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unused_transport_settings_warning(c.transport, c.capabilities), c.warning);
  }
}

TEST(StartupTransport, StatesWhatThisBuildsTransportTakes) {
  const TransportCapabilities capabilities = transport_capabilities();
#ifdef _WIN32
  EXPECT_STREQ(capabilities.name, "WinHTTP");
  EXPECT_FALSE(capabilities.takes_proxy_settings);
  EXPECT_FALSE(capabilities.takes_ca_certificates);
#else
  EXPECT_STREQ(capabilities.name, "libcurl");
  EXPECT_TRUE(capabilities.takes_proxy_settings);
  EXPECT_TRUE(capabilities.takes_ca_certificates);
#endif
}
