#pragma once
/* Progress of an archive operation: the worker writes, the editor's timer reads. The numbers are
   single atomic stores and loads; the texts are kept under a lock and getText hands out a copy,
   so the editor never holds a pointer into a history the worker is growing. */

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace HB_DisplayInfo
{

class Progress
{
  public:
    virtual ~Progress() = default;
    virtual void setText(const std::string& text) = 0;
    virtual void setPercent(float percent) = 0; // 0 to 100
    virtual void setFinished() = 0;
    virtual void setCurrent(int32_t current) = 0; // 1-based item being handled, 0 for none
    virtual void setTotal(int32_t total) = 0;     // number of items, 0 for none
    virtual std::string getText() const = 0;
    virtual float getPercent() const = 0;
    virtual bool isFinished() const = 0;
    virtual int32_t getCurrent() const = 0;
    virtual int32_t getTotal() const = 0;
};

class SingleReporterProgress : public Progress
{
  public:
    // a text equal to the newest one is not added again
    void setText(const std::string& text) override;
    void setPercent(float value) override { percent.store(value, std::memory_order_relaxed); }
    void setFinished() override { finished.store(true); }
    void setCurrent(int32_t value) override { current.store(value, std::memory_order_relaxed); }
    void setTotal(int32_t value) override { total.store(value, std::memory_order_relaxed); }
    std::string getText() const override;
    float getPercent() const override { return percent.load(std::memory_order_relaxed); }
    bool isFinished() const override { return finished.load(); }
    int32_t getCurrent() const override { return current.load(std::memory_order_relaxed); }
    int32_t getTotal() const override { return total.load(std::memory_order_relaxed); }
    std::vector<std::string> getHistory() const;

  private:
    mutable std::mutex mutex;             // guards history
    std::vector<std::string> history{""}; // every distinct text set, oldest first
    std::atomic<float> percent{0.f};
    std::atomic<int32_t> current{0};
    std::atomic<int32_t> total{0};
    std::atomic<bool> finished{false}; // never cleared
};

} // namespace HB_DisplayInfo
