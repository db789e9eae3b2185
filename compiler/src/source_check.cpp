// SPDX-License-Identifier: MIT
// What a help source or file holds that the viewer cannot follow: links into nowhere,
// names given twice, topics no reader can reach.
#include <algorithm>
#include <map>
#include <set>

#include <platform/kernel/ascii.h>

#include "compiler/compiler.h"

namespace compiler {

namespace {

// Context strings compare as the engine compares them: the letters A to Z in either case
// unless the database is case-sensitive.
std::string Folded(const std::string& name, bool caseSensitive) {
  std::string out = name;
  if (!caseSensitive)
    for (char& c : out) c = ascii::Lower(c);
  return out;
}

struct DatabaseNames {
  std::map<std::string, std::size_t> topicOf;  // folded name -> topic, the first one given
  std::vector<long> contextTopic;              // by context position, -1 past the topics
};

DatabaseNames NamesOf(const DatabaseSource& database) {
  DatabaseNames names;
  auto add = [&](const std::string& name, long topic) {
    bool known = topic >= 0 && static_cast<std::size_t>(topic) < database.topics.size();
    names.contextTopic.push_back(known ? topic : -1);
    if (known)
      names.topicOf.emplace(Folded(name, database.caseSensitive), static_cast<std::size_t>(topic));
  };
  if (database.explicitContexts) {
    for (const ContextSource& context : database.contexts)
      add(context.name, database.contextMap ? context.topic : -1);
  } else {
    for (std::size_t t = 0; t < database.topics.size(); ++t)
      for (const std::string& name : database.topics[t].contexts) add(name, static_cast<long>(t));
  }
  return names;
}

struct Place {
  std::size_t database;
  std::size_t topic;
};

class Resolver {
 public:
  Resolver(const HelpSource& source, const std::vector<std::vector<std::string>>& aliases)
      : source_(source), aliases_(aliases) {
    for (const DatabaseSource& database : source.databases) names_.push_back(NamesOf(database));
  }

  // The topic a hotspot leads to; false when it names none of these databases' topics.
  // `external` is set for a target in a database that is not among them.
  bool Resolve(std::size_t database, const HotspotSource& hotspot, Place* place,
               bool* external) const {
    *external = false;
    if (hotspot.isNumber) {
      std::size_t count = source_.databases[database].topics.size();
      if (hotspot.number & 0x8000) {
        *place = {database, hotspot.number & 0x7FFFu};
        return place->topic < count;
      }
      const std::vector<long>& contexts = names_[database].contextTopic;
      if (hotspot.number == 0 || hotspot.number > contexts.size() ||
          contexts[hotspot.number - 1] < 0)
        return false;
      *place = {database, static_cast<std::size_t>(contexts[hotspot.number - 1])};
      return true;
    }
    std::size_t bang = hotspot.target.find('!');
    if (bang == std::string::npos) return Find(database, hotspot.target, place);
    std::string wanted = Folded(hotspot.target.substr(0, bang), false);
    std::string context = hotspot.target.substr(bang + 1);
    bool anyDatabase = false;
    for (std::size_t d = 0; d < source_.databases.size(); ++d) {
      if (!Names(d, wanted)) continue;
      anyDatabase = true;
      if (Find(d, context, place)) return true;
    }
    *external = !anyDatabase;
    return false;
  }

 private:
  bool Names(std::size_t database, const std::string& folded) const {
    if (Folded(source_.databases[database].name, false) == folded && !folded.empty()) return true;
    if (database >= aliases_.size()) return false;
    for (const std::string& alias : aliases_[database])
      if (Folded(alias, false) == folded) return true;
    return false;
  }
  bool Find(std::size_t database, const std::string& name, Place* place) const {
    const DatabaseNames& names = names_[database];
    auto found = names.topicOf.find(Folded(name, source_.databases[database].caseSensitive));
    if (found == names.topicOf.end()) return false;
    *place = {database, found->second};
    return true;
  }

  const HelpSource& source_;
  const std::vector<std::vector<std::string>>& aliases_;
  std::vector<DatabaseNames> names_;
};

std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  return out;
}

std::string TargetText(const HotspotSource& hotspot) {
  return hotspot.isNumber ? "#" + std::to_string(hotspot.number)
                          : "\"" + Printable(hotspot.target) + "\"";
}

}  // namespace

std::vector<Finding> FindProblems(const HelpSource& source,
                                  const std::vector<std::vector<std::string>>& aliases,
                                  bool reachability) {
  std::vector<Finding> findings;
  Resolver resolver(source, aliases);
  std::vector<std::vector<bool>> reached(source.databases.size());
  std::vector<Place> toVisit;
  for (std::size_t d = 0; d < source.databases.size(); ++d) {
    const DatabaseSource& database = source.databases[d];
    reached[d].assign(database.topics.size(), false);
    std::map<std::string, std::size_t> firstNamed;
    for (std::size_t t = 0; t < database.topics.size(); ++t) {
      for (const std::string& name : database.topics[t].contexts) {
        auto [at, fresh] = firstNamed.emplace(Folded(name, database.caseSensitive), t);
        if (!fresh && at->second != t)
          findings.push_back({d, t, -1,
                              "the name \"" + Printable(name) + "\" is given to topic " +
                                  std::to_string(at->second + 1) +
                                  " too; links reach only that one"});
      }
    }
    if (database.explicitContexts) {
      std::map<std::string, std::size_t> seen;
      for (std::size_t c = 0; c < database.contexts.size(); ++c) {
        auto [at, fresh] =
            seen.emplace(Folded(database.contexts[c].name, database.caseSensitive), c);
        if (!fresh && database.contexts[at->second].topic != database.contexts[c].topic)
          findings.push_back({d, 0, -1,
                              "the name \"" + Printable(database.contexts[c].name) +
                                  "\" is stored twice for different topics"});
      }
    }
  }
  // Every topic's links; the roots are each database's contents topic, else its first.
  for (std::size_t d = 0; d < source.databases.size(); ++d) {
    const DatabaseSource& database = source.databases[d];
    Place root{d, 0};
    HotspotSource contents;
    bool external = false;
    for (const char* name : {"h.contents", "contents"}) {
      contents.target = name;
      if (resolver.Resolve(d, contents, &root, &external)) break;
      root = {d, 0};
    }
    if (!database.topics.empty()) toVisit.push_back(root);
    for (std::size_t t = 0; t < database.topics.size(); ++t) {
      const std::vector<LineSource>& lines = database.topics[t].lines;
      for (std::size_t l = 0; l < lines.size(); ++l) {
        for (const HotspotSource& hotspot : lines[l].hotspots) {
          Place place{};
          if (!resolver.Resolve(d, hotspot, &place, &external) && !external)
            findings.push_back({d, t, static_cast<int>(l),
                                "the hotspot's target " + TargetText(hotspot) + " names no topic"});
        }
      }
    }
  }
  if (reachability) {
    while (!toVisit.empty()) {
      Place place = toVisit.back();
      toVisit.pop_back();
      if (reached[place.database][place.topic]) continue;
      reached[place.database][place.topic] = true;
      for (const LineSource& line : source.databases[place.database].topics[place.topic].lines) {
        for (const HotspotSource& hotspot : line.hotspots) {
          Place next{};
          bool external = false;
          if (resolver.Resolve(place.database, hotspot, &next, &external)) toVisit.push_back(next);
        }
      }
    }
    for (std::size_t d = 0; d < source.databases.size(); ++d)
      for (std::size_t t = 0; t < reached[d].size(); ++t)
        if (!reached[d][t])
          findings.push_back({d, t, -1, "no link from a contents topic reaches this topic"});
  }
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return a.database != b.database ? a.database < b.database : a.topic < b.topic;
  });
  return findings;
}

}  // namespace compiler
