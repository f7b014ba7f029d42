#include "sdk/ktr/Ktr_Settings_Store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sdk/ktr/DbgPrint.h"

namespace {

constexpr size_t kTextBytes = 256;  // paths, key parts and value names: 255 characters
constexpr char kSignature[] = "\xEF\xBB\xBF";

std::recursive_mutex& store_lock() {
  static std::recursive_mutex lock;
  return lock;
}

// Folder + file name, or empty when it does not fit.
std::string file_path(const char* file_name) {
  char folder[kTextBytes] = {};
  if (!file_name || !initConfigSaveDir(folder)) return {};
  std::string path = std::string(folder) + file_name;
  if (path.size() >= kTextBytes) return {};
  return path;
}

// The key path's parts with invalid characters replaced; false when it does not fit.
bool key_parts(const char* key_path, std::vector<std::string>* parts) {
  if (!key_path || std::strlen(key_path) >= kTextBytes) return false;
  std::string copy = key_path;
  ReplaceInvalidChars(copy.data());
  SplitKeyPath(copy.c_str(), parts);
  return true;
}

bool starts_with_signature(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[3] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return n == 3 && std::memcmp(head, kSignature, 3) == 0;
}

// Loads the file into a fresh document held by the handle; false when it cannot be loaded.
bool load(const std::string& path, XMLKeyHandle* handle) {
  handle->pDoc = std::make_unique<TiXmlDocument>(path.c_str());
  handle->sPath = path;
  handle->bUtf8Signature = starts_with_signature(path);
  return handle->pDoc->LoadFile(TIXML_DEFAULT_ENCODING);
}

void release(XMLKeyHandle* handle) {
  handle->pDoc.reset();
  handle->pKey = nullptr;
  handle->sPath.clear();
  handle->bUtf8Signature = false;
  if (handle->lock.owns_lock()) handle->lock.unlock();
}

std::string name_of(const char* name) {
  std::string text = name ? name : "";
  ReplaceInvalidChars(text.data());
  return text;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Value elements need their text and their type; anything else under a key is stray.
bool well_formed(const TiXmlNode* node) {
  const TiXmlElement* e = node->ToElement();
  return e && e->GetText() && e->Attribute("type");
}

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A new private file beside the old one, synchronised, then renamed over it: a reader never
// sees half a file, and a link at the file's name is replaced rather than followed.
bool save(const XMLKeyHandle& handle) {
  TiXmlPrinter printer;
  printer.SetIndent("    ");
  handle.pDoc->Accept(&printer);
  std::string text = handle.bUtf8Signature ? kSignature : "";
  text += printer.Str();

  std::string temporary = handle.sPath + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  bool ok = write_all(fd, text);
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), handle.sPath.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace

bool initConfigSaveDir(char* path) {
  const char* home = std::getenv("HOME");
  passwd entry{};
  passwd* found = nullptr;
  char scratch[1024];
  if (!home || !*home) {
    if (getpwuid_r(getuid(), &entry, scratch, sizeof scratch, &found) == 0 && found)
      home = found->pw_dir;
  }
  if (!home || !*home) {
    DbgPrint("initConfigSaveDir", "get home path err\n");
    return false;
  }
  const int length = std::snprintf(path, kTextBytes, "%s/.KTR/", home);
  if (length < 0 || length >= static_cast<int>(kTextBytes)) {
    path[0] = '\0';
    DbgPrint("initConfigSaveDir", "get home path err\n");
    return false;
  }
  if (access(path, F_OK) == 0) return true;
  // Private to the user: the stored settings name the user's files.
  if (mkdir(path, 0700) != 0 && errno != EEXIST) {
    DbgPrint("initConfigSaveDir", "mkdir err\n");
    return false;
  }
  return true;
}

int SplitKeyPath(const char* key_path, std::vector<std::string>* parts) {
  if (parts) parts->clear();
  if (!key_path) return 0;
  int count = 0;
  const char* p = key_path;
  while (*p) {
    while (*p == '/' || *p == '\\') ++p;
    const char* start = p;
    while (*p && *p != '/' && *p != '\\') ++p;
    if (p > start) {
      ++count;
      if (parts) parts->emplace_back(start, p);
    }
  }
  return count;
}

void ReplaceInvalidChar(char* c) {
  static constexpr char kInvalid[] = " `!\"#$%&'()*+,:;<=>?@[]^{|}~";
  if (*c && std::strchr(kInvalid, *c)) *c = '_';
}

void ReplaceInvalidChars(char* text) {
  if (!text) return;
  for (char* c = text; *c; ++c) ReplaceInvalidChar(c);
}

bool XMLOpenKey(const char* file_name, const char* key_path, XMLKeyHandle* handle) {
  const std::string path = file_path(file_name);
  if (path.empty()) return false;
  std::vector<std::string> parts;
  handle->lock = std::unique_lock(store_lock());
  if (!load(path, handle)) {
    DbgPrint("XMLOpenKey", "Could not load test file %s. Error='%s'. Exiting.\n", path.c_str(),
             handle->pDoc->ErrorDesc());
    release(handle);
    return false;
  }
  if (!key_parts(key_path, &parts)) {
    release(handle);
    return false;
  }
  TiXmlNode* node = handle->pDoc.get();
  for (const std::string& part : parts) {
    node = node->FirstChildElement(part.c_str());
    if (!node) {
      DbgPrint("XMLOpenKey", "find child err\n");
      release(handle);
      return false;
    }
  }
  handle->pKey = node;
  return true;
}

bool XMLCreateKey(const char* file_name, const char* key_path, XMLKeyHandle* handle,
                  const char* attr) {
  const std::string path = file_path(file_name);
  if (path.empty()) return false;
  std::vector<std::string> parts;
  if (!key_parts(key_path, &parts) || parts.empty()) return false;
  handle->lock = std::unique_lock(store_lock());
  if (!load(path, handle)) {
    DbgPrint("XMLCreateKey", "Could not load test file %s. Error='%s'. Create new.\n",
             path.c_str(), handle->pDoc->ErrorDesc());
    if (handle->pDoc->ErrorId() != TiXmlBase::TIXML_ERROR_OPENING_FILE) {
      // Kept for the user to look at; the store starts afresh instead of building on it.
      const std::string backup = path + ".bak";
      if (std::rename(path.c_str(), backup.c_str()) != 0)
        DbgPrint("XMLCreateKey", "keep %s: %s\n", backup.c_str(), ErrorText(errno).data());
    }
    handle->pDoc = std::make_unique<TiXmlDocument>(path.c_str());
    handle->bUtf8Signature = false;
    auto declaration = std::make_unique<TiXmlDeclaration>("1.0", "UTF-8", "");
    handle->pDoc->LinkEndChild(declaration.release());  // the document owns it
  }

  // The creation time, in a buffer of this call.
  char date[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::snprintf(date, sizeof date, "%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);

  TiXmlNode* node = handle->pDoc.get();
  for (size_t i = 0; i < parts.size(); ++i) {
    TiXmlNode* child = node->FirstChildElement(parts[i].c_str());
    if (!child) {
      auto element = std::make_unique<TiXmlElement>(parts[i].c_str());
      element->SetAttribute("date", date);
      if (attr && i + 1 == parts.size()) element->SetAttribute("attr", attr);
      child = node->LinkEndChild(element.release());  // the parent owns it
    }
    node = child;
  }
  handle->pKey = node;
  return true;
}

void XMLSetValueEx(TiXmlDocument* doc, TiXmlNode* key, const char* name, const int* attr,
                   int type, const uint8_t* data, int count) {
  // Values live in key elements; under the document itself they would make a second root.
  if (!doc || !key || !key->ToElement() || !data || count <= 0) return;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(static_cast<size_t>(count) * 2, '0');
  for (int i = 0; i < count; ++i) {
    hex[2 * static_cast<size_t>(i)] = kDigits[data[i] >> 4];
    hex[2 * static_cast<size_t>(i) + 1] = kDigits[data[i] & 0x0F];
  }
  const std::string type_text = std::to_string(type);
  const std::string value_name = name_of(name);

  bool updated = false;
  for (TiXmlNode* child = key->FirstChild(); child;) {
    TiXmlNode* next = child->NextSibling();
    if (!well_formed(child)) {
      // Removed, and the walk goes on, so that a later well-formed element of the name is the
      // one updated and no stale duplicate stays in front of a new one.
      DbgPrint("XMLSetValueEx", "content error, remove item\n");
      key->RemoveChild(child);
    } else if (!updated && value_name == child->Value()) {
      TiXmlElement* element = child->ToElement();
      element->FirstChild()->SetValue(hex.c_str());
      element->SetAttribute("type", type_text.c_str());
      if (attr) element->SetAttribute("attr", *attr);
      updated = true;
    }
    child = next;
  }
  if (updated) return;

  auto element = std::make_unique<TiXmlElement>(value_name.c_str());
  element->SetAttribute("type", type_text.c_str());
  if (attr) element->SetAttribute("attr", *attr);
  auto text = std::make_unique<TiXmlText>(hex.c_str());
  element->LinkEndChild(text.release());  // the element owns it
  key->LinkEndChild(element.release());
}

bool XMLQueryValueEx(TiXmlDocument* doc, TiXmlNode* key, const char* name, int* attr,
                     int* type, uint8_t* buffer, int* length) {
  if (!doc || !key) return false;
  const std::string value_name = name_of(name);
  TiXmlNode* node = key->FirstChild(value_name.c_str());
  if (!node || !well_formed(node)) return false;
  const TiXmlElement* element = node->ToElement();

  int number = 0;
  if (attr && element->Attribute("attr", &number)) *attr = number;
  if (type && element->QueryIntAttribute("type", &number) == TIXML_SUCCESS) *type = number;

  const char* text = element->GetText();
  const int stored = static_cast<int>(std::strlen(text) / 2);  // an odd last digit is ignored
  const int capacity = length ? *length : 0;
  if (length) *length = stored;
  if (buffer) {
    for (int i = 0; i < stored && i < capacity; ++i) {
      // A pair ends at its first character that is no hexadecimal digit: "1z" is 1.
      int value = 0;
      for (int k = 0; k < 2; ++k) {
        const int digit = hex_digit(text[2 * i + k]);
        if (digit < 0) break;
        value = value * 16 + digit;
      }
      buffer[i] = static_cast<uint8_t>(value);
    }
  }
  return true;
}

void XMLCloseKey(XMLKeyHandle* handle) {
  if (handle->pDoc && !save(*handle)) DbgPrint("XMLCloseKey", "Reg Save failed\n");
  release(handle);
}
