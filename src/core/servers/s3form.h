#pragma once

#include <string>

#include "core/servers/definition.h"

namespace ambrel::servers {

// The values of an S3-compatible target (AWS S3, Cloudflare R2, Backblaze B2, MinIO, Ceph's
// RADOS Gateway …).
struct S3Definition {
    std::string endpoint;  // "https://s3.example.com" or a bare host, which means https
    std::string region;    // signs the requests; "" means "us-east-1"
    std::string bucket;
    std::string prefix;  // the folder in the bucket the pictures go to, "" for the top
    std::string accessKey;
    std::string secret;      // "" when it is asked for once a run
    bool pathStyle = false;  // endpoint/bucket/key instead of bucket.endpoint/key
    std::string linkRoot;    // the public address of the bucket's top (a CDN, a public URL)
    std::string acl;         // the x-amz-acl header's value ("public-read"), "" for none
    bool operator==(const S3Definition&) const = default;
};

// The file of an S3 target, in the tag format of the other kinds: one element per line,
// CR LF after each: "url" (the link root, as FTP's link root is "url"), the marker line
// "<s3>", "endpoint", "region", "bucket", "prefix", "accesskey", "secret", "pathstyle"
// ("y"/"n"), "acl". Values have "&", "<" and ">" written as entities so that any text reads
// back whole.
std::string s3DefinitionText(const S3Definition& definition);

// The values of an S3 definition's file; a missing element reads as empty ("n" for the
// addressing).
S3Definition readS3Definition(const ServerDefinition& definition);

// The endpoint with its scheme ("https://" when it names none) and no "/" at its end.
std::string s3EndpointAddress(const S3Definition& definition);

// The object key a picture named name gets: the prefix as a folder ("pics" and "/pics/"
// both give "pics/name").
std::string s3Key(const S3Definition& definition, const std::string& name);

// The key percent-encoded for an address: every byte but letters, digits, "-_.~" and the
// "/" between folders, as Signature V4 signs the path.
std::string s3EncodedKey(const std::string& key);

// The address a request on the key goes to: endpoint/bucket/key in path style, else the
// bucket as the first label of the endpoint's host.
std::string s3ObjectAddress(const S3Definition& definition, const std::string& key);

// The public link of the key: the link root, one "/", the encoded key.
std::string s3Link(const S3Definition& definition, const std::string& key);

}  // namespace ambrel::servers
