// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/records/DatabaseTarget.h"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace condora::console {

namespace {

// The address as typed, its password (between the user's name and the
// '@') taken out: it may be repeated in a message.
QString WithoutPassword(const QString& text) {
  // Without "://" there is no authority part to search, and the text goes back unchanged.
  const qsizetype start = text.indexOf(QStringLiteral("://"));
  if (start < 0) {
    return text;
  }
  const qsizetype authority = start + 3;
  qsizetype end = text.indexOf(u'/', authority);
  // The authority stops at the first of '/', '?' and '#', so an '@' or ':' further on, in a query
  // for instance, is not mistaken for the user's part.
  for (const QChar c : {u'?', u'#'}) {
    const qsizetype at = text.indexOf(c, authority);
    if (at >= 0 && (end < 0 || at < end)) {
      end = at;
    }
  }
  if (end < 0) {
    end = text.size();
  }
  const qsizetype at = text.lastIndexOf(u'@', end - 1);
  if (at < authority) {
    return text;
  }
  // A first colon after the '@' introduces a port, not a password, so there is nothing to mask.
  const qsizetype colon = text.indexOf(u':', authority);
  if (colon < 0 || colon > at) {
    return text;
  }
  return text.left(colon) + QStringLiteral(":***") + text.mid(at);
}

// What is wrong with an address that is not a URL, in French.
QString WhatIsWrong(const QString& text) {
  // Looks for the likeliest cause in turn: brackets, port, spaces, then a general answer. Parse
  // calls it for an address QUrl refuses and for port 0.
  const qsizetype start = text.indexOf(QStringLiteral("://")) + 3;
  qsizetype end = text.indexOf(u'/', start);
  if (end < 0) {
    end = text.size();
  }
  QString host = text.mid(start, end - start);
  // With no '@', lastIndexOf gives -1 and the whole host is kept.
  host = host.mid(host.lastIndexOf(u'@') + 1);
  if (host.startsWith(u'[')) {
    const qsizetype close = host.indexOf(u']');
    if (close < 0) {
      return QStringLiteral("le crochet de l’adresse IPv6 n’est pas fermé ([::1]:5432)");
    }
    // QUrl judges the bracketed address alone, inside a minimal URL, so a bad port or path cannot
    // be blamed on it.
    if (!QUrl(QStringLiteral("http://") + host.left(close + 1)).isValid()) {
      return QStringLiteral("« %1 » n’est pas une adresse IPv6").arg(host.left(close + 1));
    }
    host = host.mid(close + 1);
  } else {
    // Leaves ":port" when there is a colon. With none, mid(-1) returns the whole host, which then
    // fails the test for a leading colon.
    host = host.mid(host.indexOf(u':'));
  }
  if (host.startsWith(u':')) {
    bool number = false;
    const int port = host.mid(1).toInt(&number);
    // Port 0 is refused here too, which gives Parse its wording for that case.
    if (!number || port < 1 || port > 65535) {
      return QStringLiteral("le port « %1 » n’est pas un numéro de 1 à 65535").arg(host.mid(1));
    }
  }
  if (text.contains(u' ')) {
    return QStringLiteral("une adresse ne contient pas d’espace");
  }
  return QStringLiteral("un caractère n’y est pas admis");
}

}  // namespace

DatabaseTarget DatabaseTarget::Sqlite(const QString& path) {
  DatabaseTarget target;
  target.kind = Kind::kSqlite;
  target.path = path;
  return target;
}

// `error` must not be null: each refusal writes a French message through it, while a success
// leaves it untouched.
std::optional<DatabaseTarget> DatabaseTarget::Parse(const QString& text, QString* error) {
  // The test stops at the colon, so an address with its slashes forgotten is still read as a URL
  // and not as a file name.
  const bool postgres = text.startsWith(QStringLiteral("postgresql:"), Qt::CaseInsensitive) ||
                        text.startsWith(QStringLiteral("postgres:"), Qt::CaseInsensitive);
  if (!postgres) {
    if (text.isEmpty()) {
      *error = QStringLiteral("le chemin du fichier de dossiers est vide");
      return std::nullopt;
    }
    // An address of another kind (or a misspelt one) is never taken for a
    // file name: it would become folders named after what it holds, its
    // password included. Only its scheme is repeated.
    const qsizetype scheme = text.indexOf(QStringLiteral("://"));
    // A Windows path such as C:/dossiers has no "://" and remains a file path. The scheme is cut
    // to 20 characters to keep the message short.
    if (scheme >= 0) {
      *error = QStringLiteral(
                   "« %1:// » n'est pas une adresse de base connue : seules postgresql:// et "
                   "postgres:// le sont")
                   .arg(text.left(std::min<qsizetype>(scheme, 20)));
      return std::nullopt;
    }
    return Sqlite(text);
  }
  // Strict mode refuses characters that the default mode would quietly correct, such as a space.
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.hasFragment()) {
    *error =
        QStringLiteral("« %1 » n’est pas une adresse postgresql://hôte[:port]/base : %2")
            .arg(WithoutPassword(text),
                 url.isValid() ? QStringLiteral("elle ne prend pas de « # »") : WhatIsWrong(text));
    return std::nullopt;
  }
  // Port 0 must be caught here: further down, 0 stands for "no port given", and a typed ":0" would
  // silently become libpq's default.
  if (url.port(-1) == 0) {
    *error = QStringLiteral("« %1 » n’est pas une adresse postgresql://hôte[:port]/base : %2")
                 .arg(url.toString(QUrl::RemovePassword), WhatIsWrong(text));
    return std::nullopt;
  }
  if (!url.password().isEmpty()) {
    *error = QStringLiteral(
        "le mot de passe ne se donne pas sur la ligne de commande : mettez-le dans le fichier "
        "~/.pgpass ou le fichier de service");
    return std::nullopt;
  }
  DatabaseTarget target;
  target.kind = Kind::kPostgres;
  target.host = url.host();
  target.port = url.port(0);
  target.user = url.userName();
  // The path starts with '/', which is dropped: "/records" names the base "records".
  target.databaseName = url.path().mid(1);
  const QUrlQuery query(url);
  // A user given in the query replaces the one before the '@', and the last of several wins.
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (key == QStringLiteral("user")) {
      target.user = value;
    } else if (key == QStringLiteral("service")) {
      target.service = value;
    } else if (key == QStringLiteral("password")) {
      *error = QStringLiteral(
          "le mot de passe ne se donne pas sur la ligne de commande : mettez-le dans le fichier "
          "~/.pgpass ou le fichier de service");
      return std::nullopt;
    } else {
      *error =
          QStringLiteral("paramètre « %1 » inconnu (seuls user et service sont admis)").arg(key);
      return std::nullopt;
    }
  }
  // Spaces, quotes and backslashes have a meaning of their own in libpq connection strings.
  const bool safeService = !target.service.contains(u' ') && !target.service.contains(u'\'') &&
                           !target.service.contains(u'\\');
  // A service may stand in for the base name. A '/' left in the name means a path of several
  // parts, such as "/a/b", and is refused.
  if ((target.databaseName.isEmpty() && target.service.isEmpty()) ||
      target.databaseName.contains(u'/') || !safeService) {
    *error = QStringLiteral("« %1 » ne nomme pas de base : postgresql://hôte[:port]/base")
                 .arg(url.toString(QUrl::RemovePassword));
    return std::nullopt;
  }
  return target;
}

QString DatabaseTarget::Describe() const {
  if (kind == Kind::kSqlite) {
    return QDir::toNativeSeparators(path);
  }
  QString out = QStringLiteral("postgresql://");
  if (!user.isEmpty()) {
    out += user + u'@';
  }
  out += host;
  if (port != 0) {
    out += u':' + QString::number(port);
  }
  out += u'/' + databaseName;
  if (!service.isEmpty()) {
    out += QStringLiteral("?service=") + service;
  }
  return out;
}

}  // namespace condora::console
