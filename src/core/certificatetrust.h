#pragma once

// Makes Qt's network access trust, besides the system's certificate authorities, the ones in the file that
// OpenSSL's standard SSL_CERT_FILE names. The event upload (cpp-httplib on OpenSSL) already reads that
// variable; Qt keeps a store of its own that does not, so without this the two HTTPS paths of one process
// would disagree on whom to trust. Returns how many certificates were added (0 when the variable is unset
// or its file holds none).
int trustCertificateFileFromEnvironment();
