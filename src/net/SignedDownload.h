// Checking a download against the maker's minisign signature before anything runs it.
//
//   const QString problem = VerifyMinisign(file, SignatureFileName(file), server.PublicKey);
//   if (!problem.isEmpty()) { remove both files; tell the user problem; }
//
// The public key is the base64 line of a minisign public key; the signature file is minisign's
// four lines. Both the hashed signatures minisign makes by default and the older unhashed ones
// verify; the trusted comment must verify too, so a signature cannot be re-labelled.
#pragma once

#include <QString>

namespace kivo {

// "" when `signatureFile` is a good signature of `file` by the key; else why not, in words for
// the user (no key, no or unreadable signature, another key, or a file that does not match).
QString VerifyMinisign(const QString &file, const QString &signatureFile, const QString &publicKey);

}  // namespace kivo
