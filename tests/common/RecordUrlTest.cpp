// The record's URL as it may be shown: no password in any of the places a URL can carry one.
#include "RecordUrl.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(RecordUrl, APasswordIsHiddenWhereverTheUrlCarriesIt) {
  const struct {
    const char* url;
    const char* shown;
    bool hasPassword;
  } rows[] = {
      {"postgresql://bench:s3cret@db.local/service", "postgresql://bench:***@db.local/service", true},
      {"postgres://bench:s3cret@db.local:5433/service", "postgres://bench:***@db.local:5433/service", true},
      {"postgresql://bench@db.local/service", "postgresql://bench@db.local/service", false},
      {"postgresql:///service?host=/run/pg", "postgresql:///service?host=/run/pg", false},
      {"postgresql://db.local:5432/service", "postgresql://db.local:5432/service", false},
      {"postgresql://bench:s3cret@/service?host=/run/pg", "postgresql://bench:***@/service?host=/run/pg",
       true},
      // An unescaped '@' or '/' in the password is still hidden whole.
      {"postgresql://bench:a@b/c@db.local/service", "postgresql://bench:***@db.local/service", true},
      {"postgresql:///service?user=bench&password=s3cret&host=/run/pg",
       "postgresql:///service?user=bench&password=***&host=/run/pg", true},
      {"postgresql:///service?password=s3cret", "postgresql:///service?password=***", true},
      {"postgresql://bench:p1@h/db?password=p2", "postgresql://bench:***@h/db?password=***", true},
      // An IPv6 host's colons are not a password.
      {"postgresql://bench@[::1]:5432/service", "postgresql://bench@[::1]:5432/service", false},
      {"postgresql://[::1]/service", "postgresql://[::1]/service", false},
      // A parameter that only ends in "password" is another one.
      {"postgresql:///service?sslpassword=x", "postgresql:///service?sslpassword=x", false},
      {"postgresql://bench:@h/db", "postgresql://bench:***@h/db", false},
      // SQLite paths are shown as they are, even with an '@' and a ':' in them.
      {"/srv/bench:1/me@host/service.db", "/srv/bench:1/me@host/service.db", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(UrlWithoutPassword(row.url), row.shown);
    EXPECT_EQ(UrlHasPassword(row.url), row.hasPassword);
  }
}

TEST(RecordUrl, OnlyPostgresSchemesNameADatabase) {
  EXPECT_TRUE(IsPostgresUrl("postgresql:///service"));
  EXPECT_TRUE(IsPostgresUrl("postgres://h/db"));
  EXPECT_FALSE(IsPostgresUrl("service.db"));
  EXPECT_FALSE(IsPostgresUrl("./postgresql://x"));
  EXPECT_FALSE(IsPostgresUrl("postgresql:/x"));
}

}  // namespace
}  // namespace quorvel
