#pragma once
/* Typed user data that an object carries for its owners: a map from a text key to a copyable value
   of any type. Readers ask for a value type and get nothing when the key is missing or holds
   another type; get() lets boost::bad_any_cast through for callers that treat a wrong type as an
   error. */

#include <boost/any.hpp>

#include <map>
#include <optional>
#include <string>

class HB_UserDataMixIn
{
  public:
    virtual ~HB_UserDataMixIn() = default;

    void setUserData(const std::string& key, boost::any value) { userData[key] = std::move(value); }
    bool hasUserData(const std::string& key) const { return userData.count(key) != 0; }
    void removeUserData(const std::string& key) { userData.erase(key); }

    template <class T> std::optional<T> getUserData(const std::string& key) const
    {
        auto found = userData.find(key);
        if (found == userData.end()) return std::nullopt;
        if (const T* value = boost::any_cast<T>(&found->second)) return *value;
        return std::nullopt;
    }
    // Throws boost::bad_any_cast when the key is missing or holds another type.
    template <class T> T get(const std::string& key) const
    {
        auto found = userData.find(key);
        if (found == userData.end()) throw boost::bad_any_cast();
        return boost::any_cast<T>(found->second);
    }
    std::optional<std::string> getString(const std::string& key) const
    {
        return getUserData<std::string>(key);
    }

    std::map<std::string, boost::any> userData;
};
