#!/usr/bin/python3
"""Reads an application's accessible tree through AT-SPI, as a screen reader does.

    accessible_tree.py PID                      prints the tree as JSON
    accessible_tree.py PID ROLE NAME ACTION     does the action of the first
                                                element of that role and name
    accessible_tree.py PID ROLE NAME = VALUE    sets that element's value

Each element is {"role", "name", "description", "states", "children"}, with
the role and state names AT-SPI gives ("push button", "checked"), and "value"
({"current", "minimum", "maximum", "step"}) for an element that has one. Exits
with 2 while no application of that process is on the bus, 3 when no element
matches.
"""
import json
import sys

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def state_names(element):
    return sorted(state.value_nick for state in element.getState().getStates())


def value_of(element):
    try:
        value = element.queryValue()
    except NotImplementedError:
        return None
    return {
        "current": value.currentValue,
        "minimum": value.minimumValue,
        "maximum": value.maximumValue,
        "step": value.minimumIncrement,
    }


def tree(element, depth=0):
    children = []
    if depth < 60:
        for index in range(element.childCount):
            child = element.getChildAtIndex(index)
            if child is not None:
                children.append(tree(child, depth + 1))
    node = {
        "role": element.getRoleName(),
        "name": element.name or "",
        "description": element.description or "",
        "states": state_names(element),
        "children": children,
    }
    value = value_of(element)
    if value is not None:
        node["value"] = value
    return node


def find(element, role, name, depth=0):
    if element.getRoleName() == role and (element.name or "") == name:
        return element
    if depth >= 60:
        return None
    for index in range(element.childCount):
        child = element.getChildAtIndex(index)
        found = find(child, role, name, depth + 1) if child is not None else None
        if found is not None:
            return found
    return None


def main(arguments):
    app = application(int(arguments[0]))
    if app is None:
        return 2
    if len(arguments) == 1:
        json.dump(tree(app), sys.stdout, ensure_ascii=False)
        return 0
    role, name, action = arguments[1:4]
    element = find(app, role, name)
    if element is None:
        return 3
    if action == "=":
        value = element.queryValue()
        value.currentValue = float(arguments[4])
        return 0
    actions = element.queryAction()
    names = [actions.getName(index) for index in range(actions.nActions)]
    if action not in names:
        print("its actions: " + ", ".join(names), file=sys.stderr)
        return 3
    return 0 if actions.doAction(names.index(action)) else 4


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
