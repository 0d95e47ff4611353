-- PKG_HIERARCHY: display names along the resource and vocabulary trees.
-- SHOW_KIND is a bit mask of what each level shows: bit 1 its name, bit 2 its descriptive
-- text (the resource's descr, the entry's value); 0 shows the name.
CREATE SCHEMA pkg_hierarchy;

CREATE OR REPLACE FUNCTION pkg_hierarchy.level_text$(name text, descr text, show_kind integer)
RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN show_kind & 3 = 3 THEN concat_ws(' ', name, descr)
              WHEN show_kind & 2 = 2 THEN descr
              ELSE name END
$$;

-- The path of the resource DESCR$ from the resource TDESCR$ (or from its root when TDESCR$ is
-- empty or not above it) down to itself, levels joined by DELIMETER$. A loop of parents (which
-- any client can make) ends the path at the last resource not met before.
CREATE OR REPLACE FUNCTION pkg_hierarchy.get_resource_name(
    descr$ text, tdescr$ text, delimeter$ text, show_kind numeric)
RETURNS text LANGUAGE sql STABLE AS $$
  WITH RECURSIVE up AS (
    SELECT rs_id, rs_parent, name, descr, 1 AS depth,
           coalesce(descr = tdescr$, false) AS top
      FROM resources WHERE rs_id = (SELECT min(rs_id) FROM resources WHERE descr = descr$)
    UNION ALL
    SELECT r.rs_id, r.rs_parent, r.name, r.descr, u.depth + 1, coalesce(r.descr = tdescr$, false)
      FROM resources r JOIN up u ON r.rs_id = u.rs_parent
     WHERE NOT u.top)
    CYCLE rs_id SET looped USING path
  SELECT string_agg(pkg_hierarchy.level_text$(name, descr, show_kind::integer), delimeter$
                    ORDER BY depth DESC)
    FROM up
   WHERE NOT looped
$$;

-- The path of the entry with code CODE$ in the vocabulary VOCAB_NAME$ from the entry with
-- code TCODE$ (or from the root) down to itself, levels joined by DELIMETER$.
CREATE OR REPLACE FUNCTION pkg_hierarchy.get_vocabs_name(
    code$ numeric, tcode$ numeric, vocab_name$ text, delimeter$ text,
    show_kind numeric)
RETURNS text LANGUAGE sql STABLE AS $$
  WITH RECURSIVE vocab AS (
    SELECT vocab_id FROM vocab_vocabs WHERE upper(vocab_name) = upper(vocab_name$)),
  up AS (
    SELECT v.value_id, v.parent, v.code, v.name, v.value, 1 AS depth
      FROM vocabs v JOIN vocab ON v.vocab_id = vocab.vocab_id WHERE v.code = code$
    UNION ALL
    SELECT v.value_id, v.parent, v.code, v.name, v.value, u.depth + 1
      FROM vocabs v JOIN up u ON v.value_id = u.parent
     WHERE u.code IS DISTINCT FROM tcode$ AND v.value_id <> 0)
  SELECT string_agg(pkg_hierarchy.level_text$(name, value, show_kind::integer), delimeter$
                    ORDER BY depth DESC)
    FROM up
$$;
