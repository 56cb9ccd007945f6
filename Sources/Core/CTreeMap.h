#pragma once
// Ordered map as a red-black tree. Nodes come from the pooled allocator and
// never move while they stay in the map: insertion and removal only relink
// nodes, so a pointer to a node or its value stays valid until that node is
// removed.

#include "Core/CMemPool.h"

#include <cstdint>
#include <new>
#include <utility>

namespace zel {

// Key order: numeric for integers and reals (compared exactly), unsigned
// address order for pointers; strings specialise it in CString.h.
template<typename K> struct CTreeKeyOrder {
    static int compare(const K& a, const K& b) { return a < b ? -1 : (b < a ? 1 : 0); }
};

template<typename T> struct CTreeKeyOrder<T*> {
    static int compare(T* a, T* b)
    {
        auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
};

// What a node does with its value before the value's own destructor runs.
template<typename V> struct CTreeValueKeep {
    static void release(V&) {}
};

// Values that are owned objects held by pointer: deleted through their
// virtual destructor.
template<typename V> struct CTreeValueOwned {
    static void release(V& v)
    {
        delete v;
        v = nullptr;
    }
};

template<typename K, typename V, typename ValuePolicy = CTreeValueKeep<V>> class CTreeMap {
public:
    struct Node {
        Node* left;
        Node* right;
        Node* parent;
        uint32_t red;
        K key;
        V value;
    };

    class Iterator {
    public:
        explicit Iterator(Node* n) : node_(n) {}
        Node& operator*() const { return *node_; }
        Node* operator->() const { return node_; }
        Iterator& operator++()
        {
            node_ = CTreeMap::next(node_);
            return *this;
        }
        bool operator!=(const Iterator& o) const { return node_ != o.node_; }
        bool operator==(const Iterator& o) const { return node_ == o.node_; }

    private:
        Node* node_;
    };

    CTreeMap() = default;
    CTreeMap(const CTreeMap& other) { copyFrom(other); }
    CTreeMap(CTreeMap&& other) noexcept : root_(other.root_), count_(other.count_)
    {
        other.root_ = nullptr;
        other.count_ = 0;
    }
    CTreeMap& operator=(const CTreeMap& other)
    {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    CTreeMap& operator=(CTreeMap&& other) noexcept
    {
        if (this != &other) {
            clear();
            std::swap(root_, other.root_);
            std::swap(count_, other.count_);
        }
        return *this;
    }
    ~CTreeMap() { clear(); }

    uint32_t count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    Node* root() const { return root_; }

    Node* find(const K& key) const
    {
        Node* n = root_;
        while (n != nullptr) {
            int c = CTreeKeyOrder<K>::compare(n->key, key);
            if (c == 0)
                return n;
            n = c > 0 ? n->left : n->right;
        }
        return nullptr;
    }

    V* lookup(const K& key) const
    {
        Node* n = find(key);
        return n ? &n->value : nullptr;
    }

    bool contains(const K& key) const { return find(key) != nullptr; }

    // A node made ahead of an insert, where allocating is cheap to wait for
    // (outside a lock others wait on): `findOrInsert` of its key takes it
    // instead of allocating, and a spare not taken is freed with it.
    class Spare {
    public:
        explicit Spare(const K& key) : node_(makeNode(key)) {}
        ~Spare()
        {
            if (node_ != nullptr)
                destroyNode(node_);
        }
        Spare(const Spare&) = delete;
        Spare& operator=(const Spare&) = delete;

    private:
        friend class CTreeMap;
        Node* node_;
    };

    // The node of the key, inserted with a default value when absent (the
    // spare's node if given: made for the same key).
    Node* findOrInsert(const K& key, bool* inserted = nullptr, Spare* spare = nullptr)
    {
        Node* parent = nullptr;
        Node* n = root_;
        int c = 0;
        while (n != nullptr) {
            c = CTreeKeyOrder<K>::compare(n->key, key);
            if (c == 0) {
                if (inserted)
                    *inserted = false;
                return n;
            }
            parent = n;
            n = c > 0 ? n->left : n->right;
        }
        const bool takesSpare = spare != nullptr && spare->node_ != nullptr &&
                                CTreeKeyOrder<K>::compare(spare->node_->key, key) == 0;
        Node* node = takesSpare ? std::exchange(spare->node_, nullptr) : makeNode(key);
        node->parent = parent;
        ++count_;
        if (inserted)
            *inserted = true;
        if (parent == nullptr) {
            root_ = node;
            return node;
        }
        node->red = 1;
        (c > 0 ? parent->left : parent->right) = node;
        rebalanceInsert(node);
        return node;
    }

    V& operator[](const K& key) { return findOrInsert(key)->value; }

    // Unlinks the node, destroys its value and key and frees it.
    void erase(Node* node)
    {
        unlink(node);
        destroyNode(node);
        --count_;
    }

    bool remove(const K& key)
    {
        Node* n = find(key);
        if (n == nullptr)
            return false;
        erase(n);
        return true;
    }

    void clear()
    {
        destroyNodes(root_);
        root_ = nullptr;
        count_ = 0;
    }

    Node* first() const { return root_ ? leftmost(root_) : nullptr; }
    Node* last() const { return root_ ? rightmost(root_) : nullptr; }

    static Node* next(Node* n)
    {
        if (n->right)
            return leftmost(n->right);
        Node* p = n->parent;
        while (p && n == p->right) {
            n = p;
            p = p->parent;
        }
        return p;
    }

    static Node* prev(Node* n)
    {
        if (n->left)
            return rightmost(n->left);
        Node* p = n->parent;
        while (p && n == p->left) {
            n = p;
            p = p->parent;
        }
        return p;
    }

    Iterator begin() const { return Iterator(first()); }
    Iterator end() const { return Iterator(nullptr); }

private:
    static Node* leftmost(Node* n)
    {
        while (n->left)
            n = n->left;
        return n;
    }
    static Node* rightmost(Node* n)
    {
        while (n->right)
            n = n->right;
        return n;
    }
    static bool isRed(const Node* n) { return n != nullptr && n->red != 0; }

    static Node* makeNode(const K& key)
    {
        Node* n = static_cast<Node*>(allocMemChecked(sizeof(Node)));
        n->left = n->right = n->parent = nullptr;
        n->red = 0;
        new (&n->key) K(key);
        new (&n->value) V();
        return n;
    }

    static Node* makeNodeCopy(const Node* src)
    {
        Node* n = static_cast<Node*>(allocMemChecked(sizeof(Node)));
        n->left = n->right = n->parent = nullptr;
        n->red = src->red;
        new (&n->key) K(src->key);
        new (&n->value) V(src->value);
        return n;
    }

    static void destroyNode(Node* n)
    {
        ValuePolicy::release(n->value);
        n->value.~V();
        n->key.~K();
        freeMem(n);
    }

    static void destroyNodes(Node* n)
    {
        if (n == nullptr)
            return;
        destroyNodes(n->left);
        destroyNodes(n->right);
        destroyNode(n);
    }

    static Node* copyNodes(const Node* src, Node* parent)
    {
        if (src == nullptr)
            return nullptr;
        Node* n = makeNodeCopy(src);
        n->parent = parent;
        n->left = copyNodes(src->left, n);
        n->right = copyNodes(src->right, n);
        return n;
    }

    void copyFrom(const CTreeMap& other)
    {
        root_ = copyNodes(other.root_, nullptr);
        count_ = other.count_;
    }

    // Puts `child` where `node` hangs under its parent (or at the root).
    void replaceChild(Node* node, Node* child)
    {
        Node* p = node->parent;
        if (p == nullptr)
            root_ = child;
        else if (p->left == node)
            p->left = child;
        else
            p->right = child;
        if (child)
            child->parent = p;
    }

    void rotateLeft(Node* x)
    {
        Node* y = x->right;
        x->right = y->left;
        if (y->left)
            y->left->parent = x;
        replaceChild(x, y);
        y->left = x;
        x->parent = y;
    }

    void rotateRight(Node* x)
    {
        Node* y = x->left;
        x->left = y->right;
        if (y->right)
            y->right->parent = x;
        replaceChild(x, y);
        y->right = x;
        x->parent = y;
    }

    void rebalanceInsert(Node* n)
    {
        while (isRed(n->parent)) {
            Node* p = n->parent;
            Node* g = p->parent;
            const bool parentIsLeft = g->left == p;
            Node* u = parentIsLeft ? g->right : g->left;
            if (isRed(u)) {
                p->red = 0;
                u->red = 0;
                if (g != root_)
                    g->red = 1;
                n = g;
                continue;
            }
            if (parentIsLeft && n == p->right) {
                rotateLeft(p);
                n = p;
                continue;
            }
            if (!parentIsLeft && n == p->left) {
                rotateRight(p);
                n = p;
                continue;
            }
            p->red = 0;
            g->red = 1;
            if (parentIsLeft)
                rotateRight(g);
            else
                rotateLeft(g);
            break;
        }
        root_->red = 0;
    }

    // Exchanges the tree positions (links and colours) of a node and its
    // in-order successor; the node records stay where they are in memory.
    void swapWithSuccessor(Node* a)
    {
        Node* b = leftmost(a->right);
        std::swap(a->red, b->red);
        Node* aParent = a->parent;
        Node* aLeft = a->left;
        Node* aRight = a->right;
        Node* bParent = b->parent;
        Node* bRight = b->right; // b has no left child

        replaceChild(a, b);
        b->left = aLeft;
        aLeft->parent = b;
        if (bParent == a) {
            b->right = a;
            a->parent = b;
        } else {
            b->right = aRight;
            aRight->parent = b;
            bParent->left = a;
            a->parent = bParent;
        }
        a->left = nullptr;
        a->right = bRight;
        if (bRight)
            bRight->parent = a;
        (void)aParent;
    }

    void unlink(Node* node)
    {
        if (node->left && node->right)
            swapWithSuccessor(node);
        Node* c = node->right ? node->right : node->left;
        if (!node->red) {
            if (isRed(c))
                c->red = 0;
            else
                fixDoubleBlack(node);
        }
        replaceChild(node, c);
        node->left = node->right = node->parent = nullptr;
    }

    // Restores the black height around x, a black node that is about to lose
    // one black level; x is still linked in the tree.
    void fixDoubleBlack(Node* x)
    {
        while (x != root_ && !x->red) {
            Node* p = x->parent;
            if (x == p->left) {
                Node* s = p->right;
                if (isRed(s)) {
                    s->red = 0;
                    p->red = 1;
                    rotateLeft(p);
                    s = p->right;
                }
                if (!isRed(s->left) && !isRed(s->right)) {
                    s->red = 1;
                    x = p;
                    continue;
                }
                if (!isRed(s->right)) {
                    s->left->red = 0;
                    s->red = 1;
                    rotateRight(s);
                    s = p->right;
                }
                s->red = p->red;
                p->red = 0;
                s->right->red = 0;
                rotateLeft(p);
                x = root_;
            } else {
                Node* s = p->left;
                if (isRed(s)) {
                    s->red = 0;
                    p->red = 1;
                    rotateRight(p);
                    s = p->left;
                }
                if (!isRed(s->left) && !isRed(s->right)) {
                    s->red = 1;
                    x = p;
                    continue;
                }
                if (!isRed(s->left)) {
                    s->right->red = 0;
                    s->red = 1;
                    rotateLeft(s);
                    s = p->left;
                }
                s->red = p->red;
                p->red = 0;
                s->left->red = 0;
                rotateRight(p);
                x = root_;
            }
        }
        // x here is either the root or a red node that absorbs the lost black
        // level; the deleted node itself (x on entry) is removed right after.
        x->red = 0;
    }

    Node* root_ = nullptr;
    uint32_t count_ = 0;
};

template<typename K, typename T> using CTreeMapOwned = CTreeMap<K, T*, CTreeValueOwned<T*>>;

} // namespace zel
