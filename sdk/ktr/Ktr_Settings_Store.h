#pragma once
// The KTR client's settings store: one XML file per user, "$HOME/.KTR/KTCconfig.xml", shared
// by all camera models and organised like a small registry. A key is a path of element names
// ("software\<short model name>"); under a key every value is an element with a decimal
// `type` attribute and its bytes as lower-case hexadecimal text in memory order.
//
// An open or create loads the file anew and takes the process-wide store lock; the close
// writes the document back and lets the lock go, so each load-change-write cycle is whole.
// The file is written as a new private file in the folder and renamed over the old one.
// Only the store's own sources include this header (it brings in TinyXML).

#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct XMLKeyHandle {
  std::unique_ptr<TiXmlDocument> pDoc;  // owned until XMLCloseKey
  TiXmlNode* pKey = nullptr;            // the key element (the document for an empty path)
  std::string sPath;                    // the file the document was loaded from
  bool bUtf8Signature = false;          // the loaded file began with EF BB BF
  std::unique_lock<std::recursive_mutex> lock;
};

inline constexpr int kTypeBytes = 3;  // raw bytes: a flag as one byte, a path's characters
inline constexpr int kTypeInt32 = 4;  // a 32-bit little-endian integer

// Fills `path` (256 bytes) with "$HOME/.KTR/" and makes the folder (mode 0700) when missing.
bool initConfigSaveDir(char* path);
// The non-empty parts of a key path split on "/" and "\"; their number.
int SplitKeyPath(const char* key_path, std::vector<std::string>* parts);
// Replaces, in place, each of the blank, the grave accent and !"#$%&'()*+,:;<=>?@[]^{|}~ by
// "_".
void ReplaceInvalidChars(char* text);
void ReplaceInvalidChar(char* c);

bool XMLOpenKey(const char* file_name, const char* key_path, XMLKeyHandle* handle);
bool XMLCreateKey(const char* file_name, const char* key_path, XMLKeyHandle* handle,
                  const char* attr);
void XMLSetValueEx(TiXmlDocument* doc, TiXmlNode* key, const char* name, const int* attr,
                   int type, const uint8_t* data, int count);
// `length` holds the buffer's capacity on entry and the stored byte count on return.
bool XMLQueryValueEx(TiXmlDocument* doc, TiXmlNode* key, const char* name, int* attr,
                     int* type, uint8_t* buffer, int* length);
void XMLCloseKey(XMLKeyHandle* handle);
