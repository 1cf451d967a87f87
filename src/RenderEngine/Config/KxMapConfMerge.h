#pragma once
// The merge of one parsed JSON document into a configuration tree, under
// the tree's lock: members become dotted keys, array elements indexed keys
// and a ".count", in document order.
//
// A host's document comes with a report, and nothing it holds that no
// reader can use is merged: a null, a key given twice in one object (the
// first stands), a name or text that is not UTF-8, a number that is not
// finite, and, with a schema, a value of another type than the built-in
// document's, a value its key's rules refuse (a number out of its range, a
// colour that is none, a word no reader knows, a draw group the view does
// not draw). Each refusal is a warning naming the key and what it takes,
// and the key keeps its value; a list with one such element is refused
// whole. A built-in document comes without a report and is taken as it is.
#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include "RenderEngine/Config/KxMapConf.h"

class KxMapConfReport;
class KxMapConfSchema;
struct cJSON;

class KxMapConfMerge {
 public:
  KxMapConfMerge(KxMapConf& conf, const KxMapConfSchema* schema, KxMapConfReport* report);

  void Run(const cJSON* root);

 private:
  enum class eVerdict { Known, Unknown, Refused };

  // The document-level checks of a host's node; false, with a warning, when
  // it is refused.
  bool Usable(const std::string& key, const cJSON* node);
  // Marks the members an object repeats, each with a warning.
  void MarkRepeated(const std::string& key, const cJSON* object);
  // Whether the schema takes the node under its key; sets stringAs to the
  // kind a text reading as the bool or number the key holds is stored as.
  eVerdict Check(const std::string& key, const std::string& shape, const cJSON* node, KxMapConf::eKind& stringAs);
  // What a scalar under that shape must be when it is unusable; empty when
  // usable. A text that reads as the key's number is checked as that number.
  std::string Unusable(const std::string& shape, const cJSON* node);
  // The entries of a list the document's texts refer to, as the document
  // leaves it: its own list where it gives one, else the tree's.
  const std::set<std::string>& ListEntries(const std::string& listKey);
  // A number held to the range of the setter of its key, with a warning.
  double Held(const std::string& key, const std::string& shape, double value);

  KxMapConf& m_conf;
  const KxMapConfSchema* const m_schema;
  KxMapConfReport* const m_report;
  const cJSON* m_root = nullptr;
  std::unordered_set<const cJSON*> m_repeated;
  std::map<std::string, std::set<std::string>> m_lists;
};
