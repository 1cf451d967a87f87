#pragma once
// The shape of a built-in configuration document: which keys it has and
// what each may hold. A configuration made from a built-in document checks
// the documents a host merges over it against this, so that a misspelt key
// or a value of the wrong type is reported instead of passing unseen.
//
// Keys are compared by shape: array indices become "#", and below a section
// whose members are names the host chooses (the style groups, the cull
// immunity groups) the member's name becomes "*", so every style of a group
// is checked against the fields any style of the group has.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapValueRange.h"

struct cJSON;

class KxMapConfSchema {
 public:
  // What a key may hold, as a bit set.
  enum eForm : unsigned {
    eForm_Bool = 1,
    eForm_Number = 2,
    eForm_String = 4,
    eForm_Object = 8,
    eForm_Array = 16,
  };

  // The words a reader understands; some read a word's first letter alone,
  // in either case ("W" and "Wire" are "wireframe").
  struct Choice {
    std::vector<std::string> words;
    bool firstLetter = false;
  };

  // What the document alone does not tell about its readers.
  struct Rules {
    // Keys whose members are named by the host. Below them a field may be
    // given as one value or as a per-zoom array, as the style readers take
    // either.
    std::vector<std::string> hostNamedSections;
    // Lists whose reader also takes one value for every entry.
    std::vector<std::string> oneValueLists;
    // The key whose fields a top-level object the host marks as a group
    // icon is checked against.
    std::string superGroup;
    // Keys whose numbers (each element's, for a list) a setter of the
    // engine holds to a range: a document's are held to the same.
    std::map<std::string, KxMapValueRange> ranges;
    // The rules below are keyed by a key's shape, or by a field's name alone,
    // which then holds wherever the field stands ("font_size": every
    // style's and the scale bar's). A document's value that breaks one is
    // refused.
    // Numbers a reader cannot use outside a range (each element's, for a list).
    std::map<std::string, KxMapValueRange> limits;
    // Texts a reader understands only among some words.
    std::map<std::string, Choice> choices;
    // Texts that must be entries of a list of the configuration: the draw
    // groups a style's strokes go to, which a view draws only when listed.
    // The value is the list's key.
    std::map<std::string, std::string> references;
  };

  KxMapConfSchema(const char* document, const Rules& rules);

  // The shapes of the built-in view and engine documents, made once.
  static const std::shared_ptr<const KxMapConfSchema>& View();
  static const std::shared_ptr<const KxMapConfSchema>& Engine();

  // The shape of the member `name` of a key of shape `parent` ("" is the
  // document's root). Dots in the name step down as nested members do.
  std::string Member(const std::string& parent, const std::string& name) const;
  // The shape of an array's elements.
  static std::string Element(const std::string& parent);
  // The shape a top-level group icon object is checked as; empty when the
  // document has none.
  const std::string& SuperGroup() const { return m_superGroup; }

  // What a value of that shape must be, when this one is none a reader can
  // use ("a number from 0 to 1000", "one of \"2d\", ..."); empty when it is
  // usable. A text is a colour where the built-in document gives colours.
  std::string Unusable(const std::string& shape, double number) const;
  std::string Unusable(const std::string& shape, const std::string& text) const;
  // The key of the list whose entries a text of that shape must be; empty
  // when it is free.
  std::string ListOf(const std::string& shape) const;

  // The forms a key of that shape may hold; 0 when the document has no such key.
  unsigned Forms(const std::string& shape) const;
  // The range a number of that shape is held to; none when any goes.
  std::optional<KxMapValueRange> Range(const std::string& shape) const;
  // How a key of that shape reads in messages: "a number", "a number or an
  // array of numbers", ...
  std::string Describe(const std::string& shape) const;
  // "a bool", "a number or a string", ...; arrays as "an array".
  static std::string FormsText(unsigned forms);
  // The form of a parsed JSON value; 0 for null.
  static unsigned FormOf(const cJSON* node);

 private:
  void Add(const std::string& shape, unsigned forms);

  std::map<std::string, unsigned> m_forms;
  std::set<std::string> m_hostNamed;
  std::set<std::string> m_oneValueLists;
  std::string m_superGroup;
  std::map<std::string, KxMapValueRange> m_ranges;
  std::map<std::string, KxMapValueRange> m_limits;
  std::map<std::string, Choice> m_choices;
  std::map<std::string, std::string> m_references;
  // The shapes (without array indices) whose built-in values are colours.
  std::set<std::string> m_colours;
};
