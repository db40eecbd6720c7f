#pragma once

#include <string>

namespace quorvel {

/// The refusal to keep a record's password in settings.xml.
inline constexpr const char* kRecordPasswordNotStored =
    "Пароль журнала обслуживания не сохраняется в settings.xml: задайте его в ~/.pgpass или PGPASSFILE";

/// Whether location names a PostgreSQL database (postgresql:// or postgres://) rather than an
/// SQLite file.
bool IsPostgresUrl(const std::string& location);

/// The URL as it may be shown and logged: a password in its user info or in a password=
/// parameter becomes "***" ("postgresql://bench:***@host/db"). Anything else stays as it is,
/// also text that is not a PostgreSQL URL.
std::string UrlWithoutPassword(const std::string& location);

/// Whether a PostgreSQL URL carries a password of its own (user info or password= parameter).
bool UrlHasPassword(const std::string& location);

}  // namespace quorvel
