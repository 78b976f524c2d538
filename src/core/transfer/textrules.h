#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ambrel::transfer {

// The address as it is requested: the space, "#", "%", "*", "+", "<", ">" and every byte of
// 128 or more become "%" and two upper-case hexadecimal digits; everything else stays. An
// escape already present is encoded again ("%20" becomes "%2520").
std::string urlencode(const std::string& url);

struct Credentials {
    std::string user;
    std::string password;
};
// The user name and password of "scheme://user:password@host/…": the user runs from just
// after "://" to the first ":" after it, the password from there to the first "@" after the
// scheme. Missing separators give empty parts; nothing is read outside the text.
Credentials credentialsFromUrl(const std::string& url);

// The k-th numbered variant of a file name: every "." becomes "_k." (a.b.jpg gives
// a_1.b_1.jpg); a name without a dot gets "_k." appended (photo gives photo_1.).
std::string numberedName(const std::string& name, std::uint64_t k);

// A local file name taken from an address must name a file inside its folder: not empty,
// ".", "..", nor holding a "/" or a NUL.
bool isUsableFileName(const std::string& name);

// The first name, from the address's own name and then its numbered variants, for which
// folder + "/" + name does not exist yet.
std::string freelocalname(const std::string& folder, const std::string& name);

// The link cut out of an upload result page: from just after the first occurrence of the
// begin string (the page's start when it is empty; as if found at position 0 when it is
// missing) to just before the first occurrence of the end string from there on; when the end
// string is empty or not found the cut stops before the page's last character. A non-empty
// link basis is put in front.
std::string parsepostresult(const std::string& page, const std::string& begin,
                            const std::string& basis, const std::string& end);

// A form field of an upload definition; a name beginning with "@i@" marks the picture field,
// whose value names the form's file field.
struct PostField {
    std::string name;
    std::string value;
    bool operator==(const PostField&) const = default;
};
std::vector<PostField> readPostFields(const std::string& text);
bool isPictureField(const PostField& field);

// The text without any occurrence of cut (unchanged when cut is empty).
std::string removeAll(std::string text, const std::string& cut);

// The content type a browser would send for a picture, from its extension.
std::string pictureContentType(const std::string& fileName);

// Size in bytes, 0 when there is no such file.
std::int64_t GetFileSize(const std::string& path);

}  // namespace ambrel::transfer
